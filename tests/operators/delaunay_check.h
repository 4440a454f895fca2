// Checks a triangulation of points with integer coordinates, exactly and
// without the triangulator's own geometry: used by the tests and the fuzz
// target. Coordinates must lie within +-2^28 so that every test fits in
// 128-bit integers (the in-circle determinant needs 4 * 29 + 8 bits).
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace delaunay_check {

struct IPoint {
    long long x, y;
};
using Triangle = std::array<int, 3>;

inline __int128 orient(const IPoint &a, const IPoint &b, const IPoint &c) {
    return (__int128)(b.x - a.x) * (c.y - a.y) - (__int128)(b.y - a.y) * (c.x - a.x);
}

// Positive when d lies strictly inside the circle through a, b, c
// (counter-clockwise).
inline __int128 inCircle(const IPoint &a, const IPoint &b, const IPoint &c, const IPoint &d) {
    __int128 adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y;
    __int128 cdx = c.x - d.x, cdy = c.y - d.y;
    return (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) + (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
           (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
}

// Twice the area of the convex hull.
inline __int128 hullArea2(std::vector<IPoint> p) {
    std::sort(p.begin(), p.end(), [](const IPoint &l, const IPoint &r) { return l.x != r.x ? l.x < r.x : l.y < r.y; });
    if (p.size() < 3) return 0;
    std::vector<IPoint> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); i++) {
        while (k >= 2 && orient(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && orient(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    __int128 area = 0;
    for (size_t i = 0; i + 1 < k; i++) area += (__int128)h[i].x * h[i + 1].y - (__int128)h[i + 1].x * h[i].y;
    return area;
}

// Empty when tris is a Delaunay triangulation of pts, whose triangles name
// sample i by its position in pts (no triangles when the points lie on one
// line): every corner is the first sample at its
// position, every distinct position is a corner, the triangles run
// counter-clockwise, meet edge to edge, cover the convex hull exactly, and
// no position lies strictly inside a circumcircle. Otherwise what is wrong.
inline std::string check(const std::vector<IPoint> &pts, const std::vector<Triangle> &tris) {
    std::map<std::pair<long long, long long>, int> first;
    for (int i = 0; i < (int)pts.size(); i++) first.emplace(std::make_pair(pts[i].x, pts[i].y), i);
    std::vector<IPoint> distinct;
    for (const auto &kv : first) distinct.push_back(IPoint{kv.first.first, kv.first.second});
    __int128 hull = hullArea2(distinct);
    if (hull == 0) return tris.empty() ? "" : "triangles of collinear points";
    if (tris.empty()) return "no triangles of points not on one line";

    std::map<std::pair<int, int>, int> directed;
    std::vector<bool> used(pts.size(), false);
    __int128 area = 0;
    for (const Triangle &t : tris) {
        for (int v : t) {
            if (v < 0 || v >= (int)pts.size()) return "corner index out of range";
            if (first.at({pts[v].x, pts[v].y}) != v) return "corner is not the first sample at its position";
            used[v] = true;
        }
        __int128 o = orient(pts[t[0]], pts[t[1]], pts[t[2]]);
        if (o <= 0) return "triangle not counter-clockwise";
        area += o;
        for (int i = 0; i < 3; i++)
            if (directed[{t[i], t[(i + 1) % 3]}]++) return "edge used twice in one direction";
        for (const IPoint &d : distinct)
            if (inCircle(pts[t[0]], pts[t[1]], pts[t[2]], d) > 0) return "point inside a circumcircle";
    }
    for (const auto &kv : first)
        if (!used[kv.second]) return "point not used";
    if (area != hull) return "triangles do not cover the hull exactly";
    size_t boundary = 0;
    for (const auto &kv : directed) boundary += directed.count({kv.first.second, kv.first.first}) == 0;
    if (tris.size() + 2 + boundary != 2 * distinct.size()) return "counts break Euler's formula";
    return "";
}

}  // namespace delaunay_check
