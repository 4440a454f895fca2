/*
 * Walls between closed pieces that tile them differently: a face whose
 * middle lies inside a face of another closed piece, in the same plane and
 * wound the other way, lies inside the solid the two make.
 */
#include "ruv/drivers/stl_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace stl_build {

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
    if (s.closed.empty())
        return;  /* no closed piece */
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
        if (s.closed_of(i) < 0 || !flat(i, &f))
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
    }
    done(plane_of, lean);
    done(queue, lean);
    done(drop, lean);
}

}  // namespace stl_build
