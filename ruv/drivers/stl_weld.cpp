/*
 * Welding: corners that the arithmetic of different zones put a rounding
 * apart become one vertex, and every corner gets the id of its vertex,
 * corners alike in the file's text sharing one.
 */
#include "ruv/drivers/stl_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace stl_build {

/* Each corner moves onto the first corner posted within weld_tol of it,
 * searching the cells of that size around it in a fixed order.  Only
 * corners with another corner that near can move, and only onto such
 * corners: those are found first, and the rest stay where they are. */
void Builder::weld()
{
    StlArray<StlFacet> &facets = frame->facet;
    const StlArray<StlPoint> &point = frame->point;
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const StlFacet &t : facets)
        for (int v : t.v) {
            const double c[3] = {point[v].x, point[v].y, point[v].z};
            for (int a = 0; a < 3; a++)
                lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
    double extent = 0, largest = 0;
    for (int a = 0; a < 3; a++) {
        extent = std::max(extent, hi[a] - lo[a]);
        largest = std::max({largest, std::fabs(lo[a]), std::fabs(hi[a])});
    }
    /* (The least normal double only keeps a frame of points all at 0 from
     * a distance of 0.) */
    const double tol = std::max({WELD * extent, WELD_FLOATS * std::numeric_limits<float>::epsilon() * largest,
                                 std::numeric_limits<double>::min()});
    weld_tol = tol;

    /* The distinct corners, by their bits: a point's bits are looked up
     * once, when a corner first names it. */
    const std::size_t corners = 3 * facets.size();
    distinct.clear();
    distinct_of.assign(point.size(), -1);
    corner_index.reset(point.size());
    for (const StlFacet &t : facets)
        for (int v : t.v) {
            if (distinct_of[v] >= 0)
                continue;
            const Vec &p = point[v];
            const uint64_t bx = bits_of(p.x), by = bits_of(p.y), bz = bits_of(p.z);
            const int fresh = static_cast<int>(distinct.size());
            const int d = corner_index.find_or_add(
                hash3(bx, by, bz),
                [&](int i) {
                    const Vec &q = point[distinct[i]];
                    return bits_of(q.x) == bx && bits_of(q.y) == by && bits_of(q.z) == bz;
                },
                fresh);
            if (d == fresh) distinct.push_back(v);
            distinct_of[v] = d;
        }
    if (lean)
        corner_index.release();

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
            by_cell[d] = {cell_of(point[distinct[d]], nullptr), static_cast<int>(d)};
        std::sort(by_cell.begin(), by_cell.end());
        /* The first of a cell's run, found by its key among the sorted
         * cells, or m. */
        auto run_of = [&](uint64_t key) {
            const auto at = std::lower_bound(by_cell.begin(), by_cell.end(), key,
                                             [](const std::pair<uint64_t, int> &c, uint64_t k) { return c.first < k; });
            return at != by_cell.end() && at->first == key ? static_cast<std::size_t>(at - by_cell.begin()) : m;
        };
        const double tol2 = tol * tol;
        auto meet = [&](int a, int b) {
            const Vec d = sub(point[distinct[a]], point[distinct[b]]);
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
            cell_of(point[distinct[d]], frac);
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
                        for (std::size_t q = run_of(other); q < m && by_cell[q].first == other; q++)
                            meet(d, by_cell[q].second);
                    }
        }
    }
    done(by_cell, lean);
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
    for (const StlFacet &t : facets)
        for (int v : t.v) near_corners += clustered[distinct_of[v]] ? 1 : 0;
    cell_index.reset(near_corners);
    weld_cell.clear();
    weld_first.clear();
    weld_last.clear();
    weld_pos.clear();
    weld_next.clear();
    auto cell_hash = [](const std::array<long long, 3> &c) {
        return hash3(static_cast<uint64_t>(c[0]), static_cast<uint64_t>(c[1]), static_cast<uint64_t>(c[2]));
    };
    /* A corner that moves, or that others move onto, names that corner
     * among weld_pos r as -(r + 1) from here on. */
    for (std::size_t c = 0; c < corners; c++) {
        int &v = facets[c / 3].v[c % 3];
        if (!clustered[distinct_of[v]]) continue;
        const Vec p = point[v];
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
            v = -(found + 1);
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
        v = -(r + 1);
    }
    if (lean)
        cell_index.release();
}

/* Corners are one vertex when the file shows them alike: ids in the order
 * the corners come.  A corner with no other within the weld distance has
 * a text of its own, since texts alike are closer than that. */
void Builder::vertex_ids()
{
    StlArray<StlFacet> &facets = frame->facet;
    const StlArray<StlPoint> &point = frame->point;
    /* As many vertices as distinct corners at most, and a few more for the
     * middles of facets split where T-junctions are mended. */
    vertex_pos.clear();
    vertex_pos.reserve(distinct.size() + distinct.size() / 64 + 16);
    id_of.assign(distinct.size(), -1);
    weld_id.assign(weld_pos.size(), -1);
    /* The texts of the vertices of corners that have another near:
     * text_bytes[text_start[x] .. text_start[x + 1]) is that of vertex
     * text_id[x]. */
    text_bytes.clear();
    text_start.assign(1, 0);
    text_id.clear();
    corner_index.reset(weld_pos.size());
    for (StlFacet &t : facets)
        for (int &v : t.v) {
            if (v >= 0) {
                const int d = distinct_of[v];
                if (id_of[d] < 0) {
                    id_of[d] = static_cast<int>(vertex_pos.size());
                    vertex_pos.push_back(point[v]);
                }
                v = id_of[d];
                continue;
            }
            /* A corner near others, as weld left it. */
            const int r = -v - 1;
            if (weld_id[r] < 0) {
                const Vec &p = weld_pos[r];
                char text[3 * STL_NUMBER_MAX + 3], *e = text;
                e = stl_put_vertex(e, p.x);
                *e++ = ' ';
                e = stl_put_vertex(e, p.y);
                *e++ = ' ';
                e = stl_put_vertex(e, p.z);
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
                    vertex_pos.push_back(StlPoint(p));
                }
                weld_id[r] = text_id[x];
            }
            v = weld_id[r];
        }
    for (auto *a : {&distinct_of, &distinct, &id_of, &weld_first, &weld_last, &weld_next, &weld_id})
        done(*a, lean);
    done(clustered, lean);
    if (lean)
        corner_index.release();
}

}  // namespace stl_build
