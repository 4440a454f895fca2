/*
 * Walls between closed pieces that tile them differently: a face whose
 * middle lies inside a face of another closed piece, in the same plane and
 * wound the other way, lies inside the solid the two make.
 */
#include "ruv/drivers/stl_builder.h"
#include "ruv/drivers/stl_sort.h"
#include "ruv/drivers/stl_threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace stl_build {

namespace {

/* Groups of normals whose planes are held at once. */
constexpr unsigned char GROUPS = 4;

}  // namespace

/* Whether faces of two closed pieces lie near each other: a face left out
 * has its centre inside a face of another closed piece, so that the two
 * centres lie within the longest edge of the faces (`size`), in one cell
 * of that size or in cells beside each other.  The cells of the faces' centres
 * are found by an index, each holding the closed piece of its faces or
 * `MIXED`. */
bool Builder::pieces_meet(const Solid &s, double size)
{
    const std::size_t n = s.size();
    auto centre = [&](std::size_t i) {
        const std::array<int, 3> c = corners(s, i);
        const Vec a = vertex_pos[c[0]], b = vertex_pos[c[1]], d = vertex_pos[c[2]];
        return Vec{(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
    };
    if (!(size > 0) || !std::isfinite(size))
        return true;
    auto coord = [&](double v) {
        const double limit = 4e18;
        return static_cast<long long>(std::min(std::max(std::floor(v / size), -limit), limit));
    };
    auto hash = [](const std::array<long long, 3> &c) {
        return hash3(static_cast<uint64_t>(c[0]), static_cast<uint64_t>(c[1]), static_cast<uint64_t>(c[2]));
    };
    constexpr int MIXED = -2;
    /* fn(piece, cell) for the closed faces, but for a face of the piece
     * and cell of the one before it (faces posted one after another mostly
     * share a cell); fn returning false ends the walk, which then returns
     * false. */
    auto each_cell = [&](auto fn) {
        std::array<long long, 3> last = {0, 0, 0};
        int last_piece = -1;
        for (std::size_t i = 0; i < n; i++) {
            const int piece = s.closed_of(i);
            if (piece < 0)
                continue;
            const Vec p = centre(i);
            const std::array<long long, 3> c = {coord(p.x), coord(p.y), coord(p.z)};
            if (piece == last_piece && c == last)
                continue;
            last = c, last_piece = piece;
            if (!fn(piece, c))
                return false;
        }
        return true;
    };
    /* Where the cells of the centres span few enough cells, a grid of
     * them (four bytes a cell, at most eight cells a face) is walked in
     * place of the index, neighbours beside each other in memory. */
    {
        std::array<long long, 3> lo = {0, 0, 0}, hi = {-1, -1, -1};
        bool any = false;
        each_cell([&](int, const std::array<long long, 3> &c) {
            for (int k = 0; k < 3; k++) {
                lo[k] = any ? std::min(lo[k], c[k]) : c[k];
                hi[k] = any ? std::max(hi[k], c[k]) : c[k];
            }
            return any = true;
        });
        if (!any)
            return false;
        /* One empty cell round the span, so that no neighbour wraps. */
        double cells = 1;
        std::array<long long, 3> dim;
        for (int k = 0; k < 3; k++) {
            dim[k] = hi[k] - lo[k] + 3;
            cells *= static_cast<double>(dim[k]);
        }
        if (cells <= 8.0 * static_cast<double>(n) && cells < 2e9) {
            constexpr int NONE = -1;
            StlArray<int> grid(static_cast<std::size_t>(cells), NONE);
            const long long sy = dim[0], sz = dim[0] * dim[1];
            /* Two pieces in one cell meet. */
            if (!each_cell([&](int piece, const std::array<long long, 3> &c) {
                    int &held = grid[static_cast<std::size_t>((c[0] - lo[0] + 1) + (c[1] - lo[1] + 1) * sy +
                                                              (c[2] - lo[2] + 1) * sz)];
                    if (held == NONE)
                        held = piece;
                    return held == piece;
                }))
                return true;
            /* Half the cells beside each (the other half look at it). */
            long long step[13];
            for (int d = 14; d < 27; d++)
                step[d - 14] = (d % 3 - 1) + (d / 3 % 3 - 1) * sy + (d / 9 - 1) * sz;
            const long long first = sy * (dim[1] + 1) + 1, end = static_cast<long long>(cells) - first;
            for (long long at = first; at < end; at++) {
                const int held = grid[static_cast<std::size_t>(at)];
                if (held == NONE)
                    continue;
                for (long long d : step) {
                    const int other = grid[static_cast<std::size_t>(at + d)];
                    if (other != NONE && other != held)
                        return true;
                }
            }
            return false;
        }
    }
    cell_at.clear();
    placed_cell.clear();  /* the closed piece of each cell */
    cell_index.reset(n / 4);
    each_cell([&](int piece, const std::array<long long, 3> &c) {
        const int fresh = static_cast<int>(cell_at.size());
        const int at = cell_index.find_or_add(hash(c), [&](int x) { return cell_at[x] == c; }, fresh);
        if (at == fresh) {
            cell_at.push_back(c);
            placed_cell.push_back(piece);
        } else if (placed_cell[at] != piece) {
            placed_cell[at] = MIXED;
        }
        return true;
    });
    bool meet = false;
    for (std::size_t x = 0; x < cell_at.size() && !meet; x++) {
        meet = placed_cell[x] == MIXED;
        /* Half the cells beside each (the other half look at it). */
        for (int d = 14; d < 27 && !meet; d++) {
            const std::array<long long, 3> c = {cell_at[x][0] + d % 3 - 1, cell_at[x][1] + d / 3 % 3 - 1,
                                                cell_at[x][2] + d / 9 - 1};
            const int at = cell_index.find(hash(c), [&](int y) { return cell_at[y] == c; });
            meet = at >= 0 && placed_cell[at] != placed_cell[x];
        }
    }
    cell_at.clear();
    placed_cell.clear();
    done(cell_at, lean);
    done(placed_cell, lean);
    if (lean)
        cell_index.release();
    return meet;
}

/* Closed pieces that touch along a plane, their faces there tiled
 * differently (blocks whose zones a material interface crosses at their
 * common wall), leave those faces unmatched by the count of frame_faces.
 * A face of a closed piece, wound outward, whose centre lies inside a face
 * of another closed piece in the same plane wound the other way, lies
 * inside the solid the two make and is left out.  Faces are grouped by
 * their outward normal made to point up its largest axis, rounded, and by
 * their offset along it: one plane holds the faces whose offsets follow
 * each other within the rounding of their corners (rounding_reach at their
 * magnitude, and their solved reach, at most WELD_SHARE of their size), so
 * that parallel planes a zone apart stay apart wherever the frame lies and
 * however thin the zone. */
void Builder::drop_touching_walls(Solid &s)
{
    const std::size_t n = s.size();
    if (s.closed.empty())
        return;  /* no closed piece */
    /* A face left out lies in a face of another closed piece. */
    const int one = *std::max_element(s.closed.begin(), s.closed.end());
    if (std::find_if(s.closed.begin(), s.closed.end(), [one](int c) { return c >= 0 && c != one; }) == s.closed.end())
        return;  /* one closed piece */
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
    /* The up-normal rounded to ten-thousandths, packed with whether it was
     * turned; the offset and its rounding.  Faces that are not numbers
     * are left alone. */
    auto normal_key = [](const Flat &f) {
        uint64_t packed = 0;
        for (double u : {f.up.z, f.up.y, f.up.x})
            packed = packed << 15 | static_cast<uint64_t>(static_cast<long long>(std::round(u / 1e-4)) + 16384);
        return packed;
    };
    auto plane = [&](std::size_t i, Plane *p) {
        Flat f;
        if (s.closed_of(i) < 0 || !flat(i, &f))
            return false;
        const std::array<int, 3> c = wound(s, i);
        const Vec a = vertex_pos[c[0]], b = vertex_pos[c[1]], d = vertex_pos[c[2]];
        const double offset = dot(f.up, a);
        double longest = 0;
        for (const Vec &e : {sub(b, a), sub(d, b), sub(a, d)})
            longest = std::max(longest, std::sqrt(dot(e, e)));
        const double tol = std::min(rounding_reach(std::max({magnitude(a), magnitude(b), magnitude(d)}),
                                                   std::min({solved_of(c[0]), solved_of(c[1]), solved_of(c[2])})),
                                    WELD_SHARE * longest);
        if (!(std::fabs(f.up.x) <= 2 && std::fabs(f.up.y) <= 2 && std::fabs(f.up.z) <= 2) || !std::isfinite(offset) ||
            !std::isfinite(tol))
            return false;
        *p = {normal_key(f) << 1 | (f.turned ? 1 : 0), offset, static_cast<float>(tol), static_cast<int>(i)};
        return true;
    };
    /* A plane holds faces of one rounded normal: the faces are taken a
     * group of normals at a time (by a hash of the normal), so that the
     * planes of only one group are held at once.  The faces of each group
     * are counted in parts of the facets, made by the helper threads, each
     * part at its place (a face whose offset or rounding is no number is
     * left out there). */
    const std::size_t PART = 65536, parts = (n + PART - 1) / PART;
    /* The longest edge of a closed face, squared, of each part: the size
     * of the cells in which pieces_meet looks for faces of two pieces. */
    std::vector<double> longest(parts, 0.0);
    stl_run_parts(static_cast<int>(parts), [&](int part, int) {
        double &most = longest[static_cast<std::size_t>(part)];
        for (std::size_t i = part * PART; i < std::min(n, (part + 1) * PART); i++)
            if (s.closed_of(i) >= 0) {
                const std::array<int, 3> c = corners(s, i);
                const Vec a = vertex_pos[c[0]], b = vertex_pos[c[1]], d = vertex_pos[c[2]];
                for (const Vec &e : {sub(b, a), sub(d, b), sub(a, d)})
                    most = std::max(most, dot(e, e));
            }
    });
    if (!pieces_meet(s, std::sqrt(*std::max_element(longest.begin(), longest.end()))))
        return;
    StlArray<unsigned char> group(n);
    std::vector<std::array<std::size_t, GROUPS>> in_part(parts);
    stl_run_parts(static_cast<int>(parts), [&](int part, int) {
        std::array<std::size_t, GROUPS> &count = in_part[static_cast<std::size_t>(part)];
        count.fill(0);
        for (std::size_t i = part * PART; i < std::min(n, (part + 1) * PART); i++) {
            Flat f;
            group[i] = s.closed_of(i) >= 0 && flat(i, &f) ? static_cast<unsigned char>(mix(normal_key(f)) % GROUPS)
                                                           : GROUPS;
            if (group[i] < GROUPS)
                count[group[i]]++;
        }
    });
    /* The keyed faces, a plane at a time: the faces of keyed[plane_start[g]
     * .. plane_start[g + 1]) lie in plane g, and only planes that hold
     * faces turned both ways are kept. */
    StlArray<int> &keyed = queue;
    keyed.clear();
    std::vector<std::size_t> plane_start;
    for (unsigned char g = 0; g < GROUPS; g++) {
        std::vector<std::size_t> at(parts + 1, 0);
        for (std::size_t part = 0; part < parts; part++)
            at[part + 1] = at[part] + in_part[part][g];
        plane_of.resize(at[parts]);
        stl_run_parts(static_cast<int>(parts), [&](int part, int) {
            std::size_t to = at[static_cast<std::size_t>(part)];
            for (std::size_t i = part * PART; i < std::min(n, (part + 1) * PART); i++)
                if (group[i] == g && !plane(i, &plane_of[to++]))
                    plane_of[to - 1].facet = -1;
        });
        plane_of.erase(std::remove_if(plane_of.begin(), plane_of.end(), [](const Plane &p) { return p.facet < 0; }),
                       plane_of.end());
        /* The faces by normal, counted into buckets by a hash of it, each
         * bucket in order of normal, offset and facet: planes come in no
         * order, each one's faces in order of offset. */
        const std::size_t m = plane_of.size();
        std::size_t buckets = 1;
        while (buckets < m) buckets *= 2;
        auto bucket = [&](const Plane &p) { return (mix(p.normal >> 1) >> 32) & (buckets - 1); };
        StlArray<int> count(buckets + 1, 0), order(m);
        for (const Plane &p : plane_of) count[bucket(p) + 1]++;
        for (std::size_t b = 0; b < buckets; b++) count[b + 1] += count[b];
        for (std::size_t x = 0; x < m; x++) order[count[bucket(plane_of[x])]++] = static_cast<int>(x);
        auto less = [&](int i, int j) {
            const Plane &p = plane_of[i], &q = plane_of[j];
            const uint64_t a = p.normal >> 1, b = q.normal >> 1;
            return a != b ? a < b : p.offset != q.offset ? p.offset < q.offset : p.facet < q.facet;
        };
        for (std::size_t b = 0, begin = 0; b < buckets; begin = count[b++])
            if (count[b] - begin > 1)
                std::sort(order.begin() + begin, order.begin() + count[b], less);
        for (std::size_t x = 0, end; x < m; x = end) {
            bool up_seen = false, down_seen = false;
            for (end = x; end < m; end++) {
                const Plane &e = plane_of[order[end]], &f = plane_of[order[x]];
                if (end > x && ((e.normal >> 1) != (f.normal >> 1) ||
                                e.offset - plane_of[order[end - 1]].offset > std::max(e.tol, plane_of[order[end - 1]].tol)))
                    break;
                (e.normal & 1 ? down_seen : up_seen) = true;
            }
            if (!up_seen || !down_seen)
                continue;
            plane_start.push_back(keyed.size());
            for (std::size_t y = x; y < end; y++)
                keyed.push_back(plane_of[order[y]].facet);
        }
    }
    StlArray<unsigned char>().swap(group);
    plane_start.push_back(keyed.size());
    done(plane_of, lean);
    std::vector<Flat> flats(keyed.size());
    for (std::size_t x = 0; x < keyed.size(); x++)
        flat(keyed[x], &flats[x]);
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
    for (std::size_t g = 0; g + 1 < plane_start.size(); g++) {
        up.clear();
        down.clear();
        for (std::size_t x = plane_start[g]; x < plane_start[g + 1]; x++)
            (flats[x].turned ? down : up).push_back(static_cast<int>(x));
        for (int pass = 0; pass < 2; pass++) {
            const std::vector<int> &mine = pass ? down : up;
            const std::vector<int> &theirs = pass ? up : down;
            /* Their faces by cells of their longest edge, by centre. */
            double size = 0;
            for (int j : theirs) {
                const std::array<int, 3> c = corners(s, keyed[j]);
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
                                if (s.closed_of(keyed[at->second]) != s.closed_of(keyed[i]) && inside(centre, at->second)) {
                                    covered = true;
                                    break;
                                }
                        }
                if (covered)
                    drop[keyed[i]] = 1;
            }
        }
    }
    if (std::find(drop.begin(), drop.end(), 1) != drop.end()) {
        s.drop(drop);
        edges_of_result = false;
        closed_whole = false;
    }
    done(queue, lean);
    done(drop, lean);
}

}  // namespace stl_build
