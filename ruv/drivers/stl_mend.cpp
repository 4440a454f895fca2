/*
 * T-junctions: an edge that facets on one side cut where the facet on the
 * other side does not is cut alike.
 */
#include "ruv/drivers/stl_builder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace stl_build {

/* An edge of one facet only, with a vertex of another facet inside it, is
 * an edge that two facets on its other side split there: the facet is
 * split at that vertex too.  Split facets fan from the corner across the
 * split edge, or from their centre when more edges are split.  The
 * vertices are found in cells the size of the open edges' median length,
 * each open edge looking in the cells along it. */
void Builder::mend_t_junctions(Solid &s)
{
    for (int round = 0; round < 4 && !closed_whole; round++) {
        result_edges();
        double size = 0;
        open_length.clear();
        for (std::size_t i = 0; i < s.size(); i++)
            for (int k = 0; k < 3; k++) {
                if (!edges.open(static_cast<int>(3 * i + k)))
                    continue;
                const std::array<int, 3> c = corners(s, i);
                const Vec d = sub(vertex_pos[c[k]], vertex_pos[c[(k + 1) % 3]]);
                const double l = std::sqrt(dot(d, d));
                size = std::max(size, l);
                open_length.push_back(l);
            }
        if (!(size > 0))
            break;
        std::nth_element(open_length.begin(), open_length.begin() + open_length.size() / 2, open_length.end());
        const double median = open_length[open_length.size() / 2];
        const double cell_size = median > 0 ? median : size;
        /* Cell coordinates, held within a range that keeps them exact. */
        auto cell_coord = [&](double v) {
            const double c = std::floor(v / cell_size), limit = 1e15;
            return static_cast<long long>(std::min(std::max(c, -limit), limit));
        };
        auto cell_hash = [](long long x, long long y, long long z) {
            return hash3(static_cast<uint64_t>(x), static_cast<uint64_t>(y), static_cast<uint64_t>(z));
        };
        /* How an open edge from a to b looks for the vertices inside it,
         * those within tol of it (a rounding of a point on it): along it in
         * np pieces of at most a cell, each piece's box widened by tol; or,
         * when it would cross more cells than there are vertices or its
         * boxes span many cells, at every vertex (*every).  box(p, lo, hi)
         * gives the cells of piece p. */
        struct Look {
            Vec pa, d;
            double dd, tol, mag;
            int np;
            bool every;
        };
        auto look_of = [&](int a, int b, std::size_t vertices) {
            Look l;
            l.pa = vertex_pos[a];
            const Vec pb = vertex_pos[b];
            l.d = sub(pb, l.pa);
            l.dd = dot(l.d, l.d);
            l.mag = std::max(magnitude(l.pa), magnitude(pb));
            l.tol = std::min(rounding_reach(std::max(magnitude(l.pa), magnitude(pb)), std::min(solved_of(a), solved_of(b))),
                             WELD_SHARE * std::sqrt(l.dd));
            const double parts = std::ceil(std::sqrt(l.dd) / cell_size);
            l.np = parts >= 1 && parts <= static_cast<double>(vertices) ? static_cast<int>(parts) : 1;
            l.every = !(parts <= static_cast<double>(vertices));
            return l;
        };
        auto box = [&](const Look &l, int a, int b, int p, long long lo[3], long long hi[3]) {
            const Vec pa = vertex_pos[a], pb = vertex_pos[b], d = l.d;
            /* (With room for the roundings of the pieces' ends.) */
            const double wide = l.tol * 1.001 + 1e-12 * std::max(magnitude(pa), magnitude(pb));
            const double t0 = static_cast<double>(p) / l.np, t1 = static_cast<double>(p + 1) / l.np;
            const Vec s0 = p == 0 ? pa : Vec{pa.x + t0 * d.x, pa.y + t0 * d.y, pa.z + t0 * d.z};
            const Vec s1 = p + 1 == l.np ? pb : Vec{pa.x + t1 * d.x, pa.y + t1 * d.y, pa.z + t1 * d.z};
            const double e0[3] = {s0.x, s0.y, s0.z}, e1[3] = {s1.x, s1.y, s1.z};
            double cells = 1;
            for (int x = 0; x < 3; x++) {
                lo[x] = cell_coord(std::min(e0[x], e1[x]) - wide);
                hi[x] = cell_coord(std::max(e0[x], e1[x]) + wide);
                cells *= static_cast<double>(hi[x] - lo[x] + 1);
            }
            return cells;
        };
        /* The vertices of the facets, each once. */
        placed.assign(vertex_pos.size(), 0);
        std::size_t vertices = 0;
        for (std::size_t i = 0; i < s.size(); i++)
            for (int v : corners(s, i))
                if (!placed[v])
                    placed[v] = 1, vertices++;
        /* The cells the open edges look in; every cell when one of them
         * looks at every vertex. */
        cell_at.clear();
        cell_index.reset(64);
        bool all_cells = false;
        auto add_cell = [&](const std::array<long long, 3> &c) {
            const int fresh = static_cast<int>(cell_at.size());
            const int at =
                cell_index.find_or_add(cell_hash(c[0], c[1], c[2]), [&](int x) { return cell_at[x] == c; }, fresh);
            if (at == fresh)
                cell_at.push_back(c);
            return at;
        };
        for (std::size_t i = 0; i < s.size() && !all_cells; i++)
            for (int k = 0; k < 3 && !all_cells; k++) {
                if (!edges.open(static_cast<int>(3 * i + k)))
                    continue;
                const std::array<int, 3> corner = corners(s, i);
                const int a = corner[k], b = corner[(k + 1) % 3];
                const Look l = look_of(a, b, vertices);
                long long lo[3], hi[3];
                bool every = l.every;
                for (int p = 0; p < l.np && !every; p++)
                    every = box(l, a, b, p, lo, hi) > 64;
                if (every) {
                    all_cells = true;
                    break;
                }
                for (int p = 0; p < l.np; p++) {
                    box(l, a, b, p, lo, hi);
                    for (long long x = lo[0]; x <= hi[0]; x++)
                        for (long long y = lo[1]; y <= hi[1]; y++)
                            for (long long z = lo[2]; z <= hi[2]; z++)
                                add_cell({x, y, z});
                }
            }
        /* The vertices by cells: cell_vertex[cell_start[c] .. cell_start[c
         * + 1]) are those of cell c; only the cells looked in are filled. */
        if (all_cells) {
            cell_at.clear();
            cell_index.reset(vertex_pos.size() / 8);
        }
        std::fill(placed.begin(), placed.end(), 0);
        placed_order.clear();
        placed_cell.clear();
        for (std::size_t i = 0; i < s.size(); i++)
            for (int v : corners(s, i))
                if (!placed[v]) {
                    placed[v] = 1;
                    const Vec &p = vertex_pos[v];
                    const std::array<long long, 3> c = {cell_coord(p.x), cell_coord(p.y), cell_coord(p.z)};
                    int at;
                    if (all_cells) {
                        at = add_cell(c);
                    } else {
                        at = cell_index.find(cell_hash(c[0], c[1], c[2]), [&](int x) { return cell_at[x] == c; });
                        if (at < 0)
                            continue;
                    }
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
            const std::array<int, 3> corner = corners(s, i);
            /* Points inside each edge, ordered along it. */
            std::vector<std::pair<double, int>> inner[3];
            int split = 0, at = -1;
            for (int k = 0; k < 3; k++) {
                if (!edges.open(static_cast<int>(3 * i + k)))
                    continue;
                const int a = corner[k], b = corner[(k + 1) % 3];
                const Look l = look_of(a, b, vertices);
                const Vec pa = l.pa, d = l.d;
                const double dd = l.dd;
                auto consider = [&](int v) {
                    if (v == a || v == b)
                        return;
                    const Vec q = sub(vertex_pos[v], pa);
                    const double t = dot(q, d) / dd;
                    if (!(t > 0 && t < 1))
                        return;
                    const Vec off = sub(q, Vec{t * d.x, t * d.y, t * d.z});
                    /* Within the rounding of the three points, their solved
                     * reach if all are solved. */
                    const double tol = std::min(
                        l.tol, rounding_reach(std::max(l.mag, magnitude(vertex_pos[v])), solved_of(v)));
                    if (dot(off, off) <= tol * tol)
                        inner[k].push_back({t, v});
                };
                bool every = l.every;
                long long lo[3], hi[3];
                for (int p = 0; p < l.np && !every; p++)
                    every = box(l, a, b, p, lo, hi) > 64;
                if (every) {
                    for (int v : placed_order) consider(v);
                } else {
                    stamp++;
                    for (int p = 0; p < l.np; p++) {
                        box(l, a, b, p, lo, hi);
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
                if (changed)
                    next.push(s.facet_at(i), s.flip[i], s.closed_of(i));
                continue;
            }
            if (!changed) {
                /* The facets before the first that is split, as they are. */
                next.facet.resize(i);
                for (std::size_t j = 0; j < i; j++)
                    next.facet[j] = s.facet_at(j);
                next.flip.assign(s.flip.begin(), s.flip.begin() + i);
                if (!s.closed.empty())
                    next.closed.assign(s.closed.begin(), s.closed.begin() + i);
                changed = true;
            }
            /* The ring of the facet as posted, the points inside its edges
             * in place. */
            std::vector<int> ring;
            for (int k = 0; k < 3; k++) {
                ring.push_back(corner[k]);
                for (const auto &p : inner[k])
                    ring.push_back(p.second);
            }
            auto add = [&](int a, int b, int c) {
                frame->add({{a, b, c}}, s.facet_at(i));
                next.push(static_cast<int>(frame->facets()) - 1, s.flip[i], s.closed_of(i));
            };
            const int m = static_cast<int>(ring.size());
            if (split == 1) {
                /* From the corner across the split edge (the corner after
                 * it) round the ring. */
                int apex = 0;
                for (int r = 0; r < m; r++)
                    if (ring[r] == corner[(at + 2) % 3])
                        apex = r;
                for (int r = 1; r + 1 < m; r++)
                    add(ring[apex], ring[(apex + r) % m], ring[(apex + r + 1) % m]);
                continue;
            }
            const Vec a = vertex_pos[corner[0]], b = vertex_pos[corner[1]], c = vertex_pos[corner[2]];
            vertex_pos.push_back(StlPoint(Vec{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3}));
            const int mid = static_cast<int>(vertex_pos.size()) - 1;
            for (int r = 0; r < m; r++)
                add(mid, ring[r], ring[(r + 1) % m]);
        }
        if (!changed)
            break;
        mended = true;
        std::swap(s, next);
        edges_of_result = false;
    }
    for (auto *a : {&placed_order, &placed_cell, &cell_start, &cell_vertex, &cell_fill, &cell_stamp})
        done(*a, lean);
    done(open_length, lean);
    done(cell_at, lean);
    done(placed, lean);
    if (lean) {
        cell_index.release();
        next.release();
    }
}

}  // namespace stl_build
