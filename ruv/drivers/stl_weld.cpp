/*
 * Welding: corners that the arithmetic of different zones put a rounding
 * apart become one vertex, and every corner gets the id of its vertex.
 * The frame's points are mostly distinct floats already (the driver holds
 * each once as long as it meets it again soon); twins, and the points it
 * met again too late to know them, are found in sorted passes over cells:
 * one over every point by the order of its floats (twins of the rounding
 * lie within a few floats of each other on every axis, wherever they lie),
 * and one over the solved corners by their solved reach.
 */
#include "ruv/drivers/stl_builder.h"
#include "ruv/drivers/stl_sort.h"
#include "ruv/drivers/stl_threads.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace stl_build {

namespace {

/* The place of a float among the floats: neighbouring floats differ by 1,
 * and the two zeros are 0. */
long long ordinal(float v)
{
    int32_t i;
    std::memcpy(&i, &v, sizeof i);
    return i < 0 ? -static_cast<long long>(i & 0x7fffffff) : i;
}

/* Coordinates within WELD_STEPS steps of the larger one's magnitude lie
 * within this many floats of each other (two steps of the larger are four
 * of the smaller across a power of two). */
constexpr long long ORDINALS = 2 * static_cast<long long>(WELD_STEPS);

/* The cells of the pass over every point are 2^SHIFTS[0] floats wide on
 * every axis, so that few points lie near a side; a cell that holds more
 * than CROWDED of them (a block whose zones are a few floats wide) is
 * sorted again in narrower cells. */
constexpr int SHIFTS[] = {8, 5, 3};
constexpr int LEVELS = sizeof SHIFTS / sizeof SHIFTS[0];
constexpr std::size_t CROWDED = 32;

/* Cells of the solved corners are 2^SOLVED_CELL times their reach wide,
 * round coordinates (nodes) in their middle. */
constexpr int SOLVED_CELL = 6;

uint32_t cell_hash(long long x, long long y, long long z, int level)
{
    return static_cast<uint32_t>(hash3(static_cast<uint64_t>(x) ^ (static_cast<uint64_t>(level + 1024) << 52),
                                       static_cast<uint64_t>(y), static_cast<uint64_t>(z)) >>
                                 32);
}

/* An entry of a grid: the hash of its cell, the point, and whether the
 * point lies in a cell beside it (a ghost, within reach of this cell). */
uint64_t entry(uint32_t hash, int point, bool ghost)
{
    return static_cast<uint64_t>(hash) << 32 | static_cast<uint64_t>(static_cast<uint32_t>(point)) << 1 |
           (ghost ? 1 : 0);
}
int point_of(uint64_t e) { return static_cast<int>(static_cast<uint32_t>(e) >> 1); }
bool ghost_of(uint64_t e) { return (e & 1) != 0; }

/* The entries of a point whose cell on each axis is c[a], and which lies
 * within reach of the cell below (low[a]) or above (high[a]): its own, and
 * a ghost in each cell beside it within reach. */
template <class Out>
void put_entries(Out &out, int p, const long long c[3], const bool low[3], const bool high[3], int level)
{
    for (int dx = -1; dx <= 1; dx++) {
        if ((dx < 0 && !low[0]) || (dx > 0 && !high[0])) continue;
        for (int dy = -1; dy <= 1; dy++) {
            if ((dy < 0 && !low[1]) || (dy > 0 && !high[1])) continue;
            for (int dz = -1; dz <= 1; dz++) {
                if ((dz < 0 && !low[2]) || (dz > 0 && !high[2])) continue;
                out.push_back(entry(cell_hash(c[0] + dx, c[1] + dy, c[2] + dz, level), p, dx || dy || dz));
            }
        }
    }
}

}  // namespace

/* The corners of every pair of points of the same cell (one of them in
 * it, not beside it) within reach of each other, into near_pairs; a
 * crowded cell is sorted again in narrower cells. */
struct Twins {
    StlArray<std::pair<int, int>> &pairs;
    const StlArray<StlPoint> &point;
    const StlFrame &frame;
    /* Of each point of a pair, the longest edge of the facets at it (made
     * once the pairs are found). */
    const StlArray<float> *longest = nullptr;

    bool within(int p, int q) const
    {
        const StlPoint &u = point[p], &v = point[q];
        const double solved = std::min(frame.solved_at(p), frame.solved_at(q));
        const double cap = longest ? WELD_SHARE * std::min((*longest)[p], (*longest)[q]) : HUGE_VAL;
        const float a[3] = {u.x, u.y, u.z}, c[3] = {v.x, v.y, v.z};
        for (int x = 0; x < 3; x++) {
            const double d = std::fabs(double(a[x]) - c[x]);
            if (!(d <= rounding_reach(std::max(std::fabs(double(a[x])), std::fabs(double(c[x]))), solved) && d <= cap))
                return false;
        }
        return true;
    }
    /* Pairs of the run of entries [first, last) of one cell. */
    template <class V>
    void pairs_in(const V &e, std::size_t first, std::size_t last, int level)
    {
        if (last - first > CROWDED && level + 1 < LEVELS) {
            std::vector<int> points;
            for (std::size_t x = first; x < last; x++) points.push_back(point_of(e[x]));
            std::sort(points.begin(), points.end());
            points.erase(std::unique(points.begin(), points.end()), points.end());
            std::vector<uint64_t> grid, scratch;
            ordinal_pass(points.data(), points.size(), level + 1, grid, scratch);
            return;
        }
        for (std::size_t x = first; x < last; x++)
            for (std::size_t y = x + 1; y < last; y++) {
                const int p = point_of(e[x]), q = point_of(e[y]);
                if (p != q && !(ghost_of(e[x]) && ghost_of(e[y])) && within(p, q))
                    pairs.push_back({std::max(p, q), std::min(p, q)});
            }
    }
    /* The cells of more than one entry, the points of those AHEAD entries
     * on asked of memory before they are compared (the entries come by
     * cell, their points anywhere). */
    template <class V>
    void scan(V &e, int level)
    {
        constexpr std::size_t AHEAD = 32;
        std::size_t asked = 1;
        auto ask = [&](std::size_t end) {
            for (end = std::min(end, e.size()); asked < end; asked++)
                if (e[asked] >> 32 == e[asked - 1] >> 32)
                    for (std::size_t z : {asked - 1, asked}) {
                        const int p = point_of(e[z]);
                        __builtin_prefetch(&point[p]);
                        if (static_cast<std::size_t>(p) < frame.solved.size())
                            __builtin_prefetch(&frame.solved[p]);
                    }
        };
        for (std::size_t x = 0, y; x < e.size(); x = y) {
            for (y = x + 1; y < e.size() && e[y] >> 32 == e[x] >> 32; y++) {
            }
            ask(y + AHEAD);
            if (y - x > 1)
                pairs_in(e, x, y, level);
        }
    }
    /* Points pts[0 .. n) (every point where pts is null) in cells of
     * 2^SHIFTS[level] floats on each axis. */
    template <class V>
    void ordinal_pass(const int *pts, std::size_t n, int level, V &grid, V &scratch)
    {
        const int shift = SHIFTS[level];
        grid.clear();
        grid.reserve(n + n / 4);
        for (std::size_t i = 0; i < n; i++) {
            const int p = pts ? pts[i] : static_cast<int>(i);
            const float v[3] = {point[p].x, point[p].y, point[p].z};
            long long c[3];
            bool low[3], high[3];
            for (int a = 0; a < 3; a++) {
                /* Round numbers (whole ones, halves...) end in zeros: they
                 * lie in the middle of their cells. */
                const long long o = ordinal(v[a]) + (1LL << (shift - 1));
                c[a] = o >> shift;
                low[a] = (o - ORDINALS) >> shift != c[a];
                high[a] = (o + ORDINALS) >> shift != c[a];
            }
            put_entries(grid, p, c, low, high, level);
        }
        sort_keys(grid, scratch, 32, 64);  // entries made in order of their points
        scan(grid, level);
    }
};

/* Pairs of solved corners within their reach: each in cells of its reach's
 * level (the power of two at or above the larger of its solved reach and
 * its float steps), and in those of every level above it that another
 * solved corner has, so that a pair meets in the cells of the larger
 * reach of the two. */
void Builder::solved_pairs()
{
    const StlArray<StlPoint> &point = frame->point;
    const StlArray<float> &solved = frame->solved;
    Twins twins{solved_near, point, *frame};
    solved_near.clear();
    auto level_of = [&](int p) { return exponent_of(rounding_reach(magnitude(point[p]), solved[p])); };
    /* The levels met, marked by exponent (a double's lie within
     * [-1074, 1024]). */
    constexpr int LOWEST = -1100;
    std::vector<char> met(2300, 0);
    for (std::size_t p = 0; p < solved.size(); p++)
        if (solved[p] > 0)
            met[static_cast<std::size_t>(level_of(static_cast<int>(p)) - LOWEST)] = 1;
    struct Level {
        int level;
        double reach, scale;  /* 2^level, and the scale of its cells */
    };
    std::vector<Level> levels;
    for (std::size_t e = 0; e < met.size(); e++)
        if (met[e]) {
            const int l = static_cast<int>(e) + LOWEST;
            levels.push_back({l, std::ldexp(1.0, l), std::ldexp(1.0, -(l + SOLVED_CELL))});
        }
    StlArray<uint64_t> &grid = solved_grid;
    grid.clear();
    for (std::size_t p = 0; p < solved.size(); p++) {
        if (!(solved[p] > 0))
            continue;
        const StlPoint &q = point[p];
        const double v[3] = {q.x, q.y, q.z};
        const int own = level_of(static_cast<int>(p));
        for (auto l = std::lower_bound(levels.begin(), levels.end(), own,
                                       [](const Level &a, int b) { return a.level < b; });
             l != levels.end(); ++l) {
            const double reach = l->reach, scale = l->scale;
            /* (Scaling by a power of two is exact, as ldexp is.) */
            auto cell = [&](double x) {
                const double c = std::floor(x * scale + 0.5), limit = 0x1p62;
                return static_cast<long long>(std::min(std::max(c, -limit), limit));
            };
            long long c[3];
            bool low[3], high[3];
            for (int a = 0; a < 3; a++) {
                c[a] = cell(v[a]);
                low[a] = cell(v[a] - reach) != c[a];
                high[a] = cell(v[a] + reach) != c[a];
            }
            put_entries(grid, static_cast<int>(p), c, low, high, l->level);
        }
    }
    sort_keys(grid, solved_scratch, 32, 64);
    done(solved_scratch, lean);
    /* (Cells of solved corners are never sorted again.) */
    twins.scan(grid, LEVELS - 1);
    done(grid, lean);
}

/* The pairs of corners within reach of each other, then the vertices they
 * make, in the order posted: each corner joins the vertex of the first
 * corner posted within its reach, unless a corner of that vertex lies
 * beyond the reach of either.  Facets whose corners become one vertex
 * (slivers of the rounding, made where several zones compute one point)
 * are no faces. */
void Builder::weld()
{
    const StlArray<StlPoint> &point = frame->point;
    const std::size_t n = point.size();
    Twins twins{near_pairs, point, *frame};
    near_pairs.clear();
    auto ordinal = [&] {
        twins.ordinal_pass(nullptr, n, 0, grid, grid_scratch);
        done(grid, lean);
        done(grid_scratch, lean);
    };
    /* The two passes are independent: the solved one runs beside. */
    if (frame->solved.empty()) {
        ordinal();
    } else {
        stl_run_parts(2, [&](int k, int) { k == 0 ? ordinal() : solved_pairs(); });
        near_pairs.insert(near_pairs.end(), solved_near.begin(), solved_near.end());
        done(solved_near, lean);
    }
    cluster.assign(n, -1);
    cluster_next.assign(n, -1);
    if (near_pairs.empty())
        return;
    sort_pairs(near_pairs, grid, grid_scratch);
    near_pairs.erase(std::unique(near_pairs.begin(), near_pairs.end()), near_pairs.end());
    /* A point held again (met again too late to be known) is its first
     * holding: the pairs are those of first holdings. */
    auto same = [&](int a, int b) {
        const StlPoint &u = point[a], &v = point[b];
        return u.x == v.x && u.y == v.y && u.z == v.z;
    };
    StlArray<int> &first = id_of;  /* (free until the ids are made) */
    first.clear();
    for (const auto &pr : near_pairs)
        if (same(pr.first, pr.second)) {
            if (first.empty()) {
                first.resize(n);
                for (std::size_t p = 0; p < n; p++)
                    first[p] = static_cast<int>(p);
            }
            /* (The later comes with its pairs in ascending order.) */
            if (first[pr.first] == pr.first)
                first[pr.first] = first[pr.second];
        }
    if (!first.empty()) {
        std::size_t kept = 0;
        for (const auto &pr : near_pairs) {
            const int a = first[pr.first], b = first[pr.second];
            if (a != b)
                near_pairs[kept++] = {std::max(a, b), std::min(a, b)};
        }
        near_pairs.resize(kept);
        sort_pairs(near_pairs, grid, grid_scratch);
        near_pairs.erase(std::unique(near_pairs.begin(), near_pairs.end()), near_pairs.end());
    }
    done(grid, lean);
    done(grid_scratch, lean);
    auto holding = [&](int p) { return first.empty() ? p : first[p]; };
    /* The longest edge at each point of a pair (the others are capped by
     * none). */
    StlArray<float> &longest = edge_cap;
    longest.assign(near_pairs.empty() ? 0 : n, FLT_MAX);
    for (const auto &pr : near_pairs)
        longest[pr.first] = longest[pr.second] = 0.0f;
    for (std::size_t f = 0; f < frame->facet.size() && !near_pairs.empty(); f++)
        for (int k = 0; k < 3; k++) {
            const int *v = frame->facet[f].v, a = holding(v[k]), c = holding(v[(k + 1) % 3]);
            if (longest[a] == FLT_MAX && longest[c] == FLT_MAX)
                continue;
            const Vec d = sub(point[a], point[c]);
            const float l = static_cast<float>(std::min(std::sqrt(dot(d, d)), double(FLT_MAX) / 2));
            for (int e : {a, c})
                if (longest[e] < FLT_MAX)
                    longest[e] = std::max(longest[e], l);
        }
    twins.longest = &longest;
    for (std::size_t x = 0; x < near_pairs.size();) {
        const int a = near_pairs[x].first;
        std::size_t y = x;
        for (; y < near_pairs.size() && near_pairs[y].first == a; y++) {
        }
        for (std::size_t z = x; z < y && cluster[a] < 0; z++) {
            const int b = near_pairs[z].second, head = cluster[b] >= 0 ? cluster[b] : b;
            bool fits = true;
            for (int m = head; m >= 0 && fits; m = cluster_next[m])
                fits = twins.within(a, m);
            if (!fits)
                continue;
            /* a joins at the end of the chain of its vertex. */
            cluster[head] = head;
            int last = head;
            while (cluster_next[last] >= 0)
                last = cluster_next[last];
            cluster_next[last] = a;
            cluster[a] = head;
        }
        x = y;
    }
    /* A point held again takes the vertex of its first holding. */
    for (std::size_t p = 0; p < first.size(); p++)
        if (first[p] != static_cast<int>(p))
            cluster[p] = cluster[first[p]] >= 0 ? cluster[first[p]] : first[p];
    done(near_pairs, lean);
    done(edge_cap, lean);
}

/* Vertex ids in the order the corners come: a corner takes the id of the
 * first corner of its vertex; a solved vertex keeps the largest solved
 * reach of its points. */
void Builder::vertex_ids()
{
    StlArray<StlFacet> &facets = frame->facet;
    const StlArray<StlPoint> &point = frame->point;
    const StlFrame &f = *frame;
    /* As many vertices as points at most, and a few more for the middles
     * of facets split where T-junctions are mended. */
    vertex_pos.clear();
    vertex_pos.reserve(point.size() + point.size() / 64 + 16);
    vertex_solved.clear();
    id_of.assign(point.size(), -1);
    for (StlFacet &t : facets)
        for (int &v : t.v) {
            const int head = cluster[v] >= 0 ? cluster[v] : v;
            if (id_of[head] < 0) {
                id_of[head] = static_cast<int>(vertex_pos.size());
                vertex_pos.push_back(point[head]);
            }
            if (!f.solved.empty()) {
                if (vertex_solved.size() <= static_cast<std::size_t>(id_of[head]))
                    vertex_solved.resize(id_of[head] + 1, 0.0f);
                vertex_solved[id_of[head]] = std::max(vertex_solved[id_of[head]], f.solved_at(v));
            }
            v = id_of[head];
        }
    for (auto *a : {&id_of, &cluster, &cluster_next})
        done(*a, lean);
}

}  // namespace stl_build
