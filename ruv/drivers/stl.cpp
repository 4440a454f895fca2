/*
 * The STL driver (type 10): the filled 3-D surfaces of the posted
 * structures become the triangular facets of an ASCII STL file.  Fill
 * areas and fill area sets are fanned from their first point, triangle
 * meshes give a facet per triangle, quadrilateral and rectilinear meshes
 * two per cell; everything else is passed over.
 *
 * Points go through the current global transform as everywhere in Ruv
 * (row vectors, translation in m12..m14).  Normals go through the
 * cofactor of its linear part, which is the inverse transpose scaled by
 * the determinant, and are made unit length; under a mirroring transform
 * the facet's winding is reversed so that it still agrees with its normal.
 *
 * The facets of a frame are held until its end and written as a solid
 * that readers of STL accept: each face once (the screen drivers post
 * faces of closed surfaces once per side for lighting), neighbouring
 * facets wound alike, closed surfaces wound outward, and open ones wound
 * the way most of their facets were posted.  Closed surfaces that touch
 * (the blocks of a mesh, the materials of a block) make one solid: a face
 * that two of them share, each wound its own way out, lies inside it, as
 * does, where they tile their common wall differently, a face of one
 * whose middle lies on a face of the other; an edge that facets on one
 * side cut where the facet on the other side does not is cut alike.
 *
 * One file for the whole driver, owned by the workstation that opened it.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/safe_file.h"
#include "ruv/drivers/driver_util.h"
#include "ruv/ruv.h"

namespace {

/* The window size handed to user-defined elements. */
const int USER_WINDOW_SIZE = 2100;

RuvElementTable elements;
RuvControlTable controls;

struct StlOutput {
    SafeFile file;       /* the new file, replacing the old one when whole */
    FILE *fp = nullptr;  /* its stream */
    int ws = 0;          /* the workstation that opened it */
    std::string name;
};

StlOutput out;
int last_failed;         /* the last file closed was not written whole */
float global[16];        /* the current global transform */
int view_index;          /* the current view index */

struct Vec {
    double x, y, z;
};

Vec sub(const Vec &a, const Vec &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec cross(const Vec &a, const Vec &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec &a, const Vec &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool finite(const Vec &a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

Vec row(int r)
{
    return {global[4 * r], global[4 * r + 1], global[4 * r + 2]};
}

Vec transform_point(const Vec &p)
{
    const float *m = global;
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
            p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

/* The cofactor matrix C of the linear part A maps u x v to (u A) x (v A),
 * so n C = nx (r1 x r2) + ny (r2 x r0) + nz (r0 x r1) with r the rows of
 * A. */
Vec transform_normal(const Vec &n, double *det)
{
    Vec r0 = row(0), r1 = row(1), r2 = row(2);
    Vec c0 = cross(r1, r2), c1 = cross(r2, r0), c2 = cross(r0, r1);
    *det = dot(r0, c0);
    return {n.x * c0.x + n.y * c1.x + n.z * c2.x, n.x * c0.y + n.y * c1.y + n.z * c2.y,
            n.x * c0.z + n.y * c1.z + n.z * c2.z};
}

/* A facet of the frame, transformed, waiting for the end of the frame. */
struct Facet {
    Vec v[3];
    Vec n;       /* unit, or 0 */
    int source;  /* the run of elements that posted it */
};
std::vector<Facet> pending;

/* Facets posted by one run of surface elements, with nothing else between
 * them, come from one surface (a block's skin, a material of a block);
 * every other element, and every structure's start and end, begins a new
 * run. */
int source_now;

/* A piece with holes counts as wrapping a volume when that volume is
 * above this fraction of its area to the power 3/2 (a cube gives 0.07, a
 * sphere 0.09, a flat sheet 0). */
const double WRAPS = 1e-4;

void stl_write_facet(const Vec &a, const Vec &b, const Vec &c, const Vec &n)
{
    if (!out.fp)
        return;
    double det;
    Vec tn = transform_normal(n, &det);
    Vec ta = transform_point(a), tb = transform_point(b), tc = transform_point(c);
    /* A corner that is not a number has no place in a solid: the facet is
     * left out rather than written as "nan". */
    if (!finite(ta) || !finite(tb) || !finite(tc))
        return;
    if (det < 0) {
        tn = {-tn.x, -tn.y, -tn.z};
        std::swap(tb, tc);
    }
    double len = std::sqrt(dot(tn, tn));
    if (len > 0 && std::isfinite(len))
        tn = {tn.x / len, tn.y / len, tn.z / len};
    else
        tn = {0, 0, 0};  /* readers work the normal out from the winding */
    pending.push_back({{ta, tb, tc}, tn, source_now});
}

/* ---- The solid of a frame ---- */

/* Corners are one vertex when the file shows them alike: keyed by their
 * text. */
std::string vertex_text(const Vec &p)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%f %f %f", p.x, p.y, p.z);
    return buf;
}

struct Solid {
    std::vector<int> facet;                 /* index into pending */
    std::vector<std::array<int, 3>> corner; /* vertex ids */
    std::vector<char> both;                 /* posted more than once */
    std::vector<char> flip;
    std::vector<int> closed;  /* the closed piece it comes from wound outward by flip, or -1 */
};

/* The position of each vertex id of the frame. */
std::vector<Vec> vertex_pos;

/* The distance within which corners are welded in this frame. */
double weld_tol;

/* Corners that the arithmetic of different zones put a rounding apart
 * are one vertex: each corner moves to the first corner posted within
 * this distance of it (in units of the frame's extent, at least the
 * file's last decimal twice). */
const double WELD = 1e-6, WELD_MIN = 2e-6;

struct CellHash {
    std::size_t operator()(const std::array<long long, 3> &c) const
    {
        return static_cast<std::size_t>(c[0] * 73856093LL ^ c[1] * 19349663LL ^ c[2] * 83492791LL);
    }
};

void weld_corners()
{
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Facet &t : pending)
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
    std::unordered_map<std::array<long long, 3>, std::vector<Vec>, CellHash> cells;
    for (Facet &t : pending)
        for (Vec &p : t.v) {
            const std::array<long long, 3> cell = {static_cast<long long>(std::floor(p.x / tol)),
                                                   static_cast<long long>(std::floor(p.y / tol)),
                                                   static_cast<long long>(std::floor(p.z / tol))};
            const Vec *near = nullptr;
            for (int i = -1; i <= 1 && !near; i++)
                for (int j = -1; j <= 1 && !near; j++)
                    for (int k = -1; k <= 1 && !near; k++) {
                        auto found = cells.find({cell[0] + i, cell[1] + j, cell[2] + k});
                        if (found == cells.end())
                            continue;
                        for (const Vec &q : found->second) {
                            Vec d = sub(p, q);
                            if (dot(d, d) <= tol * tol) {
                                near = &q;
                                break;
                            }
                        }
                    }
            if (near)
                p = *near;
            else
                cells[cell].push_back(p);
        }
}

/* Each undirected edge with the facets using it and whether each runs it
 * from the lower vertex id to the higher. */
struct Use {
    int facet;
    bool rising;
};
typedef std::unordered_map<long long, std::vector<Use>> EdgeUses;

long long edge_key(int a, int b)
{
    return (static_cast<long long>(std::min(a, b)) << 32) | static_cast<unsigned>(std::max(a, b));
}

EdgeUses edge_uses(const Solid &s)
{
    EdgeUses edges;
    for (std::size_t f = 0; f < s.facet.size(); f++)
        for (int k = 0; k < 3; k++) {
            int a = s.corner[f][k], b = s.corner[f][(k + 1) % 3];
            edges[edge_key(a, b)].push_back({static_cast<int>(f), a < b});
        }
    return edges;
}

/* The connected piece of facets around root, over the edges two facets
 * share, each wound alike with the root (s.flip set) and marked seen.
 * *manifold is false when an edge of the piece has other than two uses. */
void grow_piece(Solid &s, const EdgeUses &edges, std::vector<char> &seen, int root,
                std::vector<int> &piece, bool *manifold)
{
    piece.clear();
    std::vector<int> queue(1, root);
    seen[root] = 1;
    *manifold = true;
    while (!queue.empty()) {
        int f = queue.back();
        queue.pop_back();
        piece.push_back(f);
        for (int k = 0; k < 3; k++) {
            const std::vector<Use> &u = edges.at(edge_key(s.corner[f][k], s.corner[f][(k + 1) % 3]));
            if (u.size() != 2) {
                *manifold = false;
                continue;
            }
            const Use &mine = u[0].facet == f ? u[0] : u[1];
            const Use &other = u[0].facet == f ? u[1] : u[0];
            if (seen[other.facet])
                continue;
            /* Wound alike, the two run their shared edge opposite ways. */
            s.flip[other.facet] = s.flip[f] ^ (mine.rising == other.rising);
            seen[other.facet] = 1;
            queue.push_back(other.facet);
        }
    }
}

/* Wound alike, two postings of three corners come in the same turn of
 * order. */
bool alike(const std::array<int, 3> &c, const std::array<int, 3> &k)
{
    return (c[0] == k[0] && c[1] == k[1]) || (c[0] == k[1] && c[1] == k[2]) ||
           (c[0] == k[2] && c[1] == k[0]);
}

/* The faces of one source: those whose three corners differ, each set of
 * three corners once, in the order posted. */
struct SourceFaces {
    Solid solid;
    std::vector<int> face;  /* the frame-wide face of each */
};

/* Two closed surfaces of one source that touch each post the faces they
 * share (zones whose face lists both give a face they share, wound alike
 * or not).  Such a wall lies inside the solid the two make together and is
 * left out: a sheet of faces posted more than once whose every rim edge is
 * also an edge of two faces posted once. */
void remove_walls(SourceFaces &sf)
{
    Solid &s = sf.solid;
    const int n = static_cast<int>(s.facet.size());
    EdgeUses edges = edge_uses(s);
    std::vector<char> seen(n, 0), drop(n, 0);
    std::vector<int> sheet, queue;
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
                const std::vector<Use> &u = edges[edge_key(s.corner[f][k], s.corner[f][(k + 1) % 3])];
                int others_once = 0, others_both = 0;
                for (const Use &x : u)
                    if (x.facet != f)
                        (s.both[x.facet] ? others_both : others_once)++;
                if (u.size() == 2 && others_both == 1) {
                    int g = u[0].facet == f ? u[1].facet : u[0].facet;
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
    SourceFaces kept;
    for (int f = 0; f < n; f++)
        if (!drop[f]) {
            kept.solid.facet.push_back(s.facet[f]);
            kept.solid.corner.push_back(s.corner[f]);
            kept.solid.both.push_back(s.both[f]);
            kept.solid.flip.push_back(0);
            kept.face.push_back(sf.face[f]);
        }
    sf = kept;
}

/* The volume a set of facets encloses, each wound as posted unless
 * flipped, seen from their centre. */
double enclosed_volume(const Solid &s, const std::vector<int> &piece)
{
    Vec o = {0, 0, 0};
    for (int f : piece)
        for (const Vec &p : pending[s.facet[f]].v)
            o = {o.x + p.x, o.y + p.y, o.z + p.z};
    const double corners = 3.0 * static_cast<double>(piece.size());
    o = {o.x / corners, o.y / corners, o.z / corners};
    double volume = 0;
    for (int f : piece) {
        const Facet &t = pending[s.facet[f]];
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
Solid frame_faces()
{
    /* Corners are one vertex when the file shows them alike. */
    std::unordered_map<std::string, int> ids;
    std::unordered_map<long long, std::vector<int>> by_first;  /* faces by lowest vertex id */
    std::vector<std::array<int, 3>> face_corners;  /* first posting of each face */
    std::vector<int> face_facet;
    std::vector<SourceFaces> sources;
    std::unordered_map<int, int> source_at;
    std::unordered_map<long long, int> in_source;  /* (source, face) -> index in the source */
    vertex_pos.clear();
    for (std::size_t f = 0; f < pending.size(); f++) {
        std::array<int, 3> c;
        for (int k = 0; k < 3; k++) {
            auto id = ids.emplace(vertex_text(pending[f].v[k]), static_cast<int>(ids.size()));
            if (id.second)
                vertex_pos.push_back(pending[f].v[k]);
            c[k] = id.first->second;
        }
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            continue;
        std::array<int, 3> key = c;
        std::sort(key.begin(), key.end());
        std::vector<int> &same_first = by_first[key[0]];
        int face = -1;
        for (int g : same_first) {
            std::array<int, 3> k = face_corners[g];
            std::sort(k.begin(), k.end());
            if (k == key)
                face = g;
        }
        if (face < 0) {
            face = static_cast<int>(face_corners.size());
            face_corners.push_back(c);
            face_facet.push_back(static_cast<int>(f));
            same_first.push_back(face);
        }
        auto sat = source_at.emplace(pending[f].source, static_cast<int>(sources.size()));
        if (sat.second)
            sources.emplace_back();
        SourceFaces &sf = sources[sat.first->second];
        const long long at = (static_cast<long long>(sat.first->second) << 32) | static_cast<unsigned>(face);
        auto known = in_source.emplace(at, static_cast<int>(sf.face.size()));
        if (!known.second) {
            sf.solid.both[known.first->second] = 1;
            continue;
        }
        sf.solid.facet.push_back(static_cast<int>(f));
        sf.solid.corner.push_back(c);
        sf.solid.both.push_back(0);
        sf.solid.flip.push_back(0);
        sf.face.push_back(face);
    }
    const std::size_t nfaces = face_corners.size();
    std::vector<int> net(nfaces, 0), closed_in(nfaces, -1);
    std::vector<char> open_in(nfaces, 0);
    int pieces = 0;
    for (SourceFaces &sf : sources) {
        remove_walls(sf);
        Solid &s = sf.solid;
        const int n = static_cast<int>(s.facet.size());
        EdgeUses edges = edge_uses(s);
        std::vector<char> seen(n, 0);
        std::vector<int> piece;
        for (int root = 0; root < n; root++) {
            if (seen[root])
                continue;
            bool manifold;
            grow_piece(s, edges, seen, root, piece, &manifold);
            /* Closed: each edge of the piece is an edge of two of its faces,
             * run once each way. */
            std::unordered_map<long long, int> runs;
            for (int f : piece)
                for (int k = 0; k < 3; k++) {
                    int a = s.corner[f][k], b = s.corner[f][(k + 1) % 3];
                    if (s.flip[f])
                        std::swap(a, b);
                    runs[edge_key(a, b)] += a < b ? 1 : -1;
                }
            std::unordered_map<long long, int> count;
            for (int f : piece)
                for (int k = 0; k < 3; k++)
                    count[edge_key(s.corner[f][k], s.corner[f][(k + 1) % 3])]++;
            bool closed = true;
            for (const auto &e : count)
                closed = closed && e.second == 2 && runs[e.first] == 0;
            if (!closed) {
                for (int f : piece)
                    open_in[sf.face[f]] = 1;
                continue;
            }
            const bool out = enclosed_volume(s, piece) >= 0;
            const int id = pieces++;
            for (int f : piece) {
                const int face = sf.face[f];
                /* Wound outward, the posting runs as the face's first one? */
                const bool as_first = alike(s.flip[f] == out ? std::array<int, 3>{s.corner[f][0], s.corner[f][2], s.corner[f][1]}
                                                           : s.corner[f],
                                            face_corners[face]);
                net[face] += as_first ? 1 : -1;
                closed_in[face] = id;
            }
        }
    }
    Solid kept;
    for (std::size_t g = 0; g < nfaces; g++) {
        if (closed_in[g] >= 0 ? net[g] == 0 : !open_in[g])
            continue;
        std::array<int, 3> c = face_corners[g];
        kept.facet.push_back(face_facet[g]);
        kept.corner.push_back(c);
        kept.both.push_back(0);
        kept.flip.push_back(closed_in[g] >= 0 && net[g] < 0 ? 1 : 0);
        kept.closed.push_back(closed_in[g]);
    }
    return kept;
}

/* The corners of facet i of s as written before orientation: as posted,
 * turned over where flipped. */
std::array<int, 3> wound(const Solid &s, std::size_t i)
{
    const std::array<int, 3> &c = s.corner[i];
    return s.flip[i] ? std::array<int, 3>{c[0], c[2], c[1]} : c;
}

Vec unit(const Vec &v)
{
    const double l = std::sqrt(dot(v, v));
    return l > 0 ? Vec{v.x / l, v.y / l, v.z / l} : Vec{0, 0, 0};
}

/* Closed pieces that touch along a plane, their faces there tiled
 * differently (blocks whose zones a material interface crosses at their
 * common wall), leave those faces unmatched by the count of frame_faces.
 * A face of a closed piece, wound outward, whose centre lies inside a face
 * of another closed piece in the same plane wound the other way, lies
 * inside the solid the two make and is left out. */
void drop_touching_walls(Solid &s)
{
    struct Flat {
        int facet;
        int axis;      /* the axis dropped for the plane's own coordinates */
        double u[3], v[3];
    };
    /* Planes keyed by the outward normal made to point up its largest
     * axis, and the offset, both rounded. */
    const double tol = 4 * weld_tol;
    std::unordered_map<std::string, std::vector<int>> planes[2];  /* [normal turned] */
    const std::size_t n = s.facet.size();
    std::vector<Vec> normal(n), centre(n);
    for (std::size_t i = 0; i < n; i++) {
        if (s.closed[i] < 0)
            continue;
        const std::array<int, 3> c = wound(s, i);
        const Vec a = vertex_pos[c[0]], b = vertex_pos[c[1]], d = vertex_pos[c[2]];
        Vec nv = unit(cross(sub(b, a), sub(d, a)));
        if (dot(nv, nv) == 0)
            continue;
        centre[i] = {(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
        const double m[3] = {nv.x, nv.y, nv.z};
        int big = 0;
        for (int k = 1; k < 3; k++)
            if (std::fabs(m[k]) > std::fabs(m[big]))
                big = k;
        const bool turned = m[big] < 0;
        const Vec up = turned ? Vec{-nv.x, -nv.y, -nv.z} : nv;
        normal[i] = nv;
        /* (Adding 0 turns a rounded -0 into 0.) */
        auto round_to = [](double v, double step) { return std::round(v / step) * step + 0.0; };
        char key[96];
        std::snprintf(key, sizeof key, "%.4f %.4f %.4f %.6g", round_to(up.x, 1e-4),
                      round_to(up.y, 1e-4), round_to(up.z, 1e-4), round_to(dot(up, a), tol));
        planes[turned][key].push_back(static_cast<int>(i));
    }
    std::vector<char> drop(n, 0);
    /* Whether p lies inside the triangle of facet j, in the plane's own
     * coordinates (the two axes other than the normal's largest). */
    auto inside = [&](const Vec &p, std::size_t j) {
        const std::array<int, 3> c = wound(s, j);
        const double m[3] = {normal[j].x, normal[j].y, normal[j].z};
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
    for (auto &up : planes[0]) {
        auto down = planes[1].find(up.first);
        if (down == planes[1].end())
            continue;
        for (int pass = 0; pass < 2; pass++) {
            const std::vector<int> &mine = pass ? down->second : up.second;
            const std::vector<int> &theirs = pass ? up.second : down->second;
            /* Their faces by cells of their bounding boxes, in the plane's
             * coordinates. */
            double size = 0;
            for (int j : theirs) {
                const std::array<int, 3> c = s.corner[j];
                for (int k = 0; k < 3; k++)
                    size = std::max(size, std::sqrt(dot(sub(vertex_pos[c[k]], vertex_pos[c[(k + 1) % 3]]),
                                                        sub(vertex_pos[c[k]], vertex_pos[c[(k + 1) % 3]]))));
            }
            if (!(size > 0))
                continue;
            std::unordered_map<std::array<long long, 3>, std::vector<int>, CellHash> cells;
            auto cell = [&](const Vec &p) {
                return std::array<long long, 3>{static_cast<long long>(std::floor(p.x / size)),
                                                static_cast<long long>(std::floor(p.y / size)),
                                                static_cast<long long>(std::floor(p.z / size))};
            };
            for (int j : theirs)
                cells[cell(centre[j])].push_back(j);
            for (int i : mine) {
                const std::array<long long, 3> c = cell(centre[i]);
                bool covered = false;
                for (int a = -1; a <= 1 && !covered; a++)
                    for (int b = -1; b <= 1 && !covered; b++)
                        for (int d = -1; d <= 1 && !covered; d++) {
                            auto found = cells.find({c[0] + a, c[1] + b, c[2] + d});
                            if (found == cells.end())
                                continue;
                            for (int j : found->second)
                                if (s.closed[j] != s.closed[i] && inside(centre[i], j)) {
                                    covered = true;
                                    break;
                                }
                        }
                if (covered)
                    drop[i] = 1;
            }
        }
    }
    Solid kept;
    for (std::size_t i = 0; i < n; i++)
        if (!drop[i]) {
            kept.facet.push_back(s.facet[i]);
            kept.corner.push_back(s.corner[i]);
            kept.both.push_back(0);
            kept.flip.push_back(s.flip[i]);
            kept.closed.push_back(s.closed[i]);
        }
    s = kept;
}

/* An edge of one facet only, with a vertex of another facet inside it, is
 * an edge that two facets on its other side split there: the facet is
 * split at that vertex too.  Split facets fan from the corner across the
 * split edge, or from their centre when more edges are split. */
void mend_t_junctions(Solid &s)
{
    for (int round = 0; round < 4; round++) {
        std::unordered_map<long long, int> uses;
        for (std::size_t i = 0; i < s.facet.size(); i++)
            for (int k = 0; k < 3; k++)
                uses[edge_key(s.corner[i][k], s.corner[i][(k + 1) % 3])]++;
        /* Vertices of the facets by cells of the longest open edge. */
        double size = 0;
        for (std::size_t i = 0; i < s.facet.size(); i++)
            for (int k = 0; k < 3; k++) {
                const int a = s.corner[i][k], b = s.corner[i][(k + 1) % 3];
                if (uses[edge_key(a, b)] % 2 == 0)
                    continue;
                const Vec d = sub(vertex_pos[a], vertex_pos[b]);
                size = std::max(size, std::sqrt(dot(d, d)));
            }
        if (!(size > 0))
            return;
        std::unordered_map<std::array<long long, 3>, std::vector<int>, CellHash> cells;
        auto cell = [&](const Vec &p) {
            return std::array<long long, 3>{static_cast<long long>(std::floor(p.x / size)),
                                            static_cast<long long>(std::floor(p.y / size)),
                                            static_cast<long long>(std::floor(p.z / size))};
        };
        std::vector<char> placed(vertex_pos.size(), 0);
        for (std::size_t i = 0; i < s.facet.size(); i++)
            for (int v : s.corner[i])
                if (!placed[v]) {
                    placed[v] = 1;
                    cells[cell(vertex_pos[v])].push_back(v);
                }
        const double tol = 2 * weld_tol;
        bool changed = false;
        Solid next;
        for (std::size_t i = 0; i < s.facet.size(); i++) {
            /* Points inside each edge, ordered along it. */
            std::vector<std::pair<double, int>> inner[3];
            int split = 0, at = -1;
            for (int k = 0; k < 3; k++) {
                const int a = s.corner[i][k], b = s.corner[i][(k + 1) % 3];
                if (uses[edge_key(a, b)] % 2 == 0)
                    continue;
                const Vec pa = vertex_pos[a], d = sub(vertex_pos[b], pa);
                const double dd = dot(d, d);
                const std::array<long long, 3> ca = cell(pa), cb = cell(vertex_pos[b]);
                for (long long x = std::min(ca[0], cb[0]) - 1; x <= std::max(ca[0], cb[0]) + 1; x++)
                    for (long long y = std::min(ca[1], cb[1]) - 1; y <= std::max(ca[1], cb[1]) + 1; y++)
                        for (long long z = std::min(ca[2], cb[2]) - 1; z <= std::max(ca[2], cb[2]) + 1; z++) {
                            auto found = cells.find({x, y, z});
                            if (found == cells.end())
                                continue;
                            for (int v : found->second) {
                                if (v == a || v == b)
                                    continue;
                                const Vec q = sub(vertex_pos[v], pa);
                                const double t = dot(q, d) / dd;
                                if (!(t > 0 && t < 1))
                                    continue;
                                const Vec off = sub(q, Vec{t * d.x, t * d.y, t * d.z});
                                if (dot(off, off) <= tol * tol)
                                    inner[k].push_back({t, v});
                            }
                        }
                if (!inner[k].empty()) {
                    std::sort(inner[k].begin(), inner[k].end());
                    split++;
                    at = k;
                }
            }
            if (!split) {
                next.facet.push_back(s.facet[i]);
                next.corner.push_back(s.corner[i]);
                next.both.push_back(0);
                next.flip.push_back(s.flip[i]);
                next.closed.push_back(s.closed[i]);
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
            const Facet parent = pending[s.facet[i]];
            auto add = [&](int a, int b, int c) {
                Facet f = parent;
                f.v[0] = vertex_pos[a];
                f.v[1] = vertex_pos[b];
                f.v[2] = vertex_pos[c];
                pending.push_back(f);
                next.facet.push_back(static_cast<int>(pending.size()) - 1);
                next.corner.push_back({a, b, c});
                next.both.push_back(0);
                next.flip.push_back(s.flip[i]);
                next.closed.push_back(s.closed[i]);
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
        s = next;
        if (!changed)
            return;
    }
}

/* Winds every connected piece alike across the edges it shares by two,
 * then outward when the piece wraps a volume, else as most of its facets
 * were posted. */
void orient(Solid &s)
{
    const int n = static_cast<int>(s.facet.size());
    EdgeUses edges = edge_uses(s);
    std::vector<char> seen(n, 0);
    std::vector<int> piece;
    for (int root = 0; root < n; root++) {
        if (seen[root])
            continue;
        bool closed;
        grow_piece(s, edges, seen, root, piece, &closed);
        /* The volume the piece encloses, seen from its centre, and its
         * area; a piece with holes that still wraps a volume is turned
         * like a closed one. */
        Vec o = {0, 0, 0};
        for (int f : piece)
            for (const Vec &p : pending[s.facet[f]].v)
                o = {o.x + p.x, o.y + p.y, o.z + p.z};
        const double corners = 3.0 * static_cast<double>(piece.size());
        o = {o.x / corners, o.y / corners, o.z / corners};
        double volume = 0, area = 0;
        for (int f : piece) {
            const Facet &t = pending[s.facet[f]];
            Vec a = sub(t.v[0], o), b = sub(t.v[1], o), c = sub(t.v[2], o);
            double v = dot(a, cross(b, c)) / 6;
            volume += s.flip[f] ? -v : v;
            Vec n = cross(sub(b, a), sub(c, a));
            area += std::sqrt(dot(n, n)) / 2;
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
    }
}

/* The end of a frame: its facets go to the file as one solid. */
int stl_end_frame(int)
{
    if (out.fp && !pending.empty()) {
        weld_corners();
        Solid s = frame_faces();
        drop_touching_walls(s);
        mend_t_junctions(s);
        orient(s);
        for (std::size_t i = 0; i < s.facet.size(); i++) {
            const Facet &t = pending[s.facet[i]];
            Vec n = t.n, b = t.v[1], c = t.v[2];
            if (s.flip[i]) {
                n = {-n.x, -n.y, -n.z};
                std::swap(b, c);
            }
            std::fprintf(out.fp,
                         "  facet normal %f %f %f\n"
                         "    outer loop\n"
                         "      vertex %f %f %f\n"
                         "      vertex %f %f %f\n"
                         "      vertex %f %f %f\n"
                         "    endloop\n"
                         "  endfacet\n",
                         n.x, n.y, n.z, t.v[0].x, t.v[0].y, t.v[0].z, b.x, b.y, b.z, c.x, c.y, c.z);
        }
    }
    pending.clear();
    source_now = 0;
    return 0;
}

void stl_facet(const Vec &a, const Vec &b, const Vec &c)
{
    stl_write_facet(a, b, c, cross(sub(b, a), sub(c, a)));
}

/* Point i of coordinates laid out x[n], y[n], z[n]. */
Vec coord_point(const float *coords, int n, int i)
{
    return {coords[i], coords[n + i], coords[2 * n + i]};
}

/* A fan over points first..last, ending at a point that repeats the first. */
void fan(const float *coords, int n, int first, int last)
{
    if (!coords || last - first < 2)
        return;
    Vec p0 = coord_point(coords, n, first);
    for (int i = first + 2; i <= last; i++) {
        Vec p = coord_point(coords, n, i);
        if (p.x == p0.x && p.y == p0.y && p.z == p0.z)
            return;
        stl_facet(p0, coord_point(coords, n, i - 1), p);
    }
}

/* x, y, z: the first three numbers of a vertex record. */
Vec record_point(const float *records, int size, int i)
{
    const float *r = records + static_cast<std::size_t>(i) * size;
    return {r[0], r[1], r[2]};
}

/* Elements that write nothing end the run of surface elements before
 * them. */
void el_nothing(RuvTraversalContext *, void *)
{
    source_now++;
}

void el_fill_area3(RuvTraversalContext *, void *data)
{
    const RuvPointsData *d = static_cast<const RuvPointsData *>(data);
    fan(d->coords, d->n, 0, d->n - 1);
}

void el_fill_area_data3(RuvTraversalContext *, void *)
{
    std::fputs("stl_exec_pfad3 not yet implemented\n", stderr);
}

/* 15 and 29. */
void el_fill_area_set3(RuvTraversalContext *, void *data)
{
    const RuvFillAreaSetData *d = static_cast<const RuvFillAreaSetData *>(data);
    int n = ruv_set_points(d->ends, d->sets), first, last;
    for (int s = 0; s < d->sets; s++)
        if (ruv_loop_range(d->ends, d->sets, s, &first, &last))
            fan(d->coords, n, first, last);
}

void el_fill_area_set_data3(RuvTraversalContext *, void *data)
{
    const RuvFillAreaSetWData *d = static_cast<const RuvFillAreaSetWData *>(data);
    const int vsize = ruv_vertex3_size(d->vertex_flag);
    const int fsize = ruv_facet_size(d->facet_flag);
    /* Where the set's normal starts in its facet record, or -1. */
    const int normal_at = d->facet_flag == RUV_DATA_NORMAL         ? 0
                          : d->facet_flag == RUV_DATA_COLOR_NORMAL ? 1
                                                                   : -1;
    int first, last;
    for (int s = 0; s < d->sets; s++) {
        if (!d->vertices || !ruv_loop_range(d->ends, d->sets, s, &first, &last))
            continue;
        Vec p0 = record_point(d->vertices, vsize, first);
        for (int i = first + 2; i <= last; i++) {
            Vec b = record_point(d->vertices, vsize, i - 1), c = record_point(d->vertices, vsize, i);
            if (normal_at >= 0 && d->facets) {
                const float *f = d->facets + static_cast<std::size_t>(s) * fsize + normal_at;
                stl_write_facet(p0, b, c, {f[0], f[1], f[2]});
            } else {
                stl_facet(p0, b, c);
            }
        }
    }
}

void el_tri_mesh3(RuvTraversalContext *, void *data)
{
    const RuvTriMeshData *d = static_cast<const RuvTriMeshData *>(data);
    if (!d->corners || !d->vertex_data)
        return;
    const int vsize = ruv_vertex3_size(d->vertex_flag);
    for (int t = 0; t < d->triangles; t++)
        if (const int *c = ruv_triangle_corners(d, t))
            stl_facet(record_point(d->vertex_data, vsize, c[0]),
                      record_point(d->vertex_data, vsize, c[1]),
                      record_point(d->vertex_data, vsize, c[2]));
}

/* Quadrilateral (25) and rectilinear (27) meshes: each cell as the two
 * facets (i, j) (i+1, j) (i+1, j+1) and (i, j) (i+1, j+1) (i, j+1).
 * Rectilinear meshes hold x per column and y per row, quad meshes both
 * per point; z is per point in both. */
void mesh3(const RuvMeshData *d, bool rect)
{
    if (!d->x || !d->y || !d->z || d->columns < 2 || d->rows < 2)
        return;
    const int nx = d->columns;
    auto point = [&](int i, int j) -> Vec {
        const std::size_t at = static_cast<std::size_t>(j) * nx + i;
        return {rect ? d->x[i] : d->x[at], rect ? d->y[j] : d->y[at], d->z[at]};
    };
    for (int j = 0; j + 1 < d->rows; j++)
        for (int i = 0; i + 1 < nx; i++) {
            const Vec p00 = point(i, j), p10 = point(i + 1, j), p11 = point(i + 1, j + 1),
                      p01 = point(i, j + 1);
            stl_facet(p00, p10, p11);
            stl_facet(p00, p11, p01);
        }
}

void el_quad_mesh3(RuvTraversalContext *, void *data)
{
    mesh3(static_cast<const RuvMeshData *>(data), false);
}

void el_rect_mesh3(RuvTraversalContext *, void *data)
{
    mesh3(static_cast<const RuvMeshData *>(data), true);
}

void el_user_defined(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    const RuvUserDefinedData *u = static_cast<const RuvUserDefinedData *>(data);
    if (!u->draw)
        return;
    RuvTraversalState *s = tsl_current(ctx->tsl);
    float orientation[16], mapping[16], clip[6];
    const RuvViewRep *v = view_table_find(ctx->ws, s->view_index);
    std::memcpy(orientation, v ? v->orientation : s->view_orientation, sizeof orientation);
    std::memcpy(mapping, v ? v->mapping : s->view_mapping, sizeof mapping);
    std::memcpy(clip, v ? v->clip : s->clip_limits, sizeof clip);
    u->draw(u->data, orientation, mapping, clip, USER_WINDOW_SIZE, USER_WINDOW_SIZE, ctx,
            &elements);
}

void el_view_index(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    int index = static_cast<const RuvIntData *>(data)->value;
    tsl_current(ctx->tsl)->view_index = index;
    view_index = index;
    if (!view_table_find(ctx->ws, index))
        std::printf("The view index is not defined.\n\n");
}

void el_global_transform(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    const RuvMatrixData *d = static_cast<const RuvMatrixData *>(data);
    std::memcpy(tsl_current(ctx->tsl)->global_transform, d->m, sizeof d->m);
    std::memcpy(global, d->m, sizeof global);
}

/* The state's view index and global transform become the driver's. */
void take_state(RuvTraversalContext *ctx)
{
    const RuvTraversalState *s = tsl_current(ctx->tsl);
    view_index = s->view_index;
    std::memcpy(global, s->global_transform, sizeof global);
}

int stl_execute_structure(RuvTraversalContext *ctx, RuvElement *first)
{
    source_now++;
    ruv_execute_elements(ctx, &elements, first);
    source_now++;
    take_state(ctx);
    return 0;
}

void el_execute_struct(RuvTraversalContext *ctx, void *data)
{
    int id = static_cast<const RuvIntData *>(data)->value;
    if (ruv_struct_known(id))
        stl_execute_structure(ctx, ruv_struct_first(id));
}

void el_reference_struct(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    ruv_run_elements(ctx, &elements, ruv_struct_first(static_cast<const RuvIntData *>(data)->value));
    source_now++;
}

/* Ends the file with its last line; -1 when anything written to it was
 * lost. */
int finish_file(void)
{
    if (!out.fp)
        return 0;
    std::fputs("endsolid\n", out.fp);
    /* A failure is told by the caller (stl_file_failed). */
    bool failed = std::ferror(out.fp) != 0 || safe_commit(&out.file) != 0;
    safe_abandon(&out.file);
    last_failed = failed;
    out.fp = nullptr;
    out.ws = 0;
    return failed ? -1 : 0;
}

/* 0, or -1 when there is no file to write (no name, or it cannot be
 * created). */
int stl_open(int ws, const char *name, int)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (!name || !*name) {
        std::fprintf(stderr, "stl: no file name\n");
        return -1;
    }
    /* A second STL workstation takes the file over; the first one's file
     * is finished, not lost. */
    finish_file();
    FILE *fp = safe_open(&out.file, name) == 0 ? safe_stream(&out.file) : nullptr;
    if (!fp) {
        std::fprintf(stderr, "stl: cannot open %s: %s\n", name, std::strerror(errno));
        safe_abandon(&out.file);
        last_failed = 1;
        return -1;
    }
    out.fp = fp;
    out.ws = ws;
    out.name = name;
    std::fputs("solid\n", out.fp);
    return 0;
}

int stl_close(int ws)
{
    if (ws < 1 || ws > RUV_MAX_WORKSTATIONS || !out.fp || out.ws != ws)
        return 0;
    return finish_file();
}

int stl_redraw(int ws)
{
    if (!out.fp || out.ws != ws)
        return 0;
    RuvTslStack stack = {0, 0, nullptr};
    RuvTraversalContext ctx;
    ruv_context_init(&ctx, &stack, ws);
    take_state(&ctx);
    wsl_traverse(&ctx, ws);
    tsl_free(&stack);
    return std::ferror(out.fp) ? -1 : 0;
}

int stl_set_attributes(int, int, int, int, int, const char *)
{
    return ruv_error("PSetWorkstationAttr", "cannot set attributes for a STL workstation");
}

int stl_set_stereo(int, int)
{
    return ruv_error("PSetWorkstationStereoMode", "cannot set stereo mode for a STL workstation");
}

int stl_set_aspect(int, int)
{
    return ruv_error("PSetWorkstationAspectMode", "cannot set aspect mode for a STL workstation");
}

/* Slots that are there and do nothing. */
int quiet_ws(int) { return 0; }
int quiet_banner(int, const char *) { return 0; }
int quiet_color_rep(int, int, double, double, double) { return 0; }
int quiet_color_table(int, int, const float *, const float *, const float *, int) { return 0; }
int quiet_light_rep(int, int, int, int, int, const float *, const float *, const float *,
                    const float *, double, double)
{
    return 0;
}
int quiet_locator(int, int *, int *, float *, float *) { return 0; }
/* Nothing is saved or printed from an STL workstation, and the caller is
 * told so. */
int no_save(int, const char *, const char *, const char *) { return -1; }
int no_print(int, const char *, const char *, const char *, int *result)
{
    if (result)
        *result = -1;
    return -1;
}
int quiet_immediate(int, int, double, double, const char *, int, double, int, int) { return 0; }
int quiet_expose(int, int, int, int, int) { return 0; }
int quiet_color(int, double, double, double) { return 0; }
int quiet_get_color(int, int, float *, float *, float *, uint32_t *) { return 0; }

void fill_elements(void)
{
    static const int passed_over[] = {
        RUV_EL_ANNOT_TEXT, RUV_EL_ANNOT_TEXT3, RUV_EL_POLYLINE, RUV_EL_POLYLINE3,
        RUV_EL_POLYLINE_SET_DATA, RUV_EL_POLYLINE_SET_DATA3, RUV_EL_POLYMARKER,
        RUV_EL_POLYMARKER3, RUV_EL_TEXT, RUV_EL_TEXT3, RUV_EL_FILL_AREA, RUV_EL_FILL_AREA_DATA,
        RUV_EL_FILL_AREA_SET, RUV_EL_FILL_AREA_SET_DATA, RUV_EL_CELL_ARRAY, RUV_EL_CELL_ARRAY3,
        RUV_EL_DISJOINT_POLYLINE, RUV_EL_DISJOINT_POLYLINE3, RUV_EL_QUAD_MESH_DATA,
        RUV_EL_RECT_MESH_DATA, RUV_EL_POLYHEDRON_DATA, RUV_EL_ANNOT_TEXT_SET, RUV_EL_ANNOT_TEXT_SET3, RUV_EL_LABEL};
    std::memset(&elements, 0, sizeof elements);
    for (int t : passed_over)
        elements.fn[t] = el_nothing;
    for (int t = RUV_EL_LINE_STYLE; t <= RUV_EL_DEFAULT_Z; t++)
        elements.fn[t] = el_nothing;
    elements.fn[RUV_EL_FILL_AREA3] = el_fill_area3;
    elements.fn[RUV_EL_FILL_AREA_DATA3] = el_fill_area_data3;
    elements.fn[RUV_EL_FILL_AREA_SET3] = el_fill_area_set3;
    elements.fn[RUV_EL_FILL_AREA_SET_DATA3] = el_fill_area_set_data3;
    elements.fn[RUV_EL_TRI_MESH_DATA3] = el_tri_mesh3;
    elements.fn[RUV_EL_QUAD_MESH_DATA3] = el_quad_mesh3;
    elements.fn[RUV_EL_RECT_MESH_DATA3] = el_rect_mesh3;
    elements.fn[RUV_EL_HOLLOW_FILL_AREA_SET3] = el_fill_area_set3;
    elements.fn[RUV_EL_USER_DEFINED] = el_user_defined;
    elements.fn[RUV_EL_VIEW_INDEX] = el_view_index;
    elements.fn[RUV_EL_GLOBAL_TRANSFORM] = el_global_transform;
    elements.fn[RUV_EL_GLOBAL_TRANSFORM3] = el_global_transform;
    elements.fn[RUV_EL_EXECUTE_STRUCT] = el_execute_struct;
    elements.fn[RUV_EL_REFERENCE_STRUCT] = el_reference_struct;
}

void fill_controls(void)
{
    RuvControlTable &t = controls;
    std::memset(&t, 0, sizeof t);
    t.open = stl_open;
    t.close = stl_close;
    t.end_frame = stl_end_frame;
    t.redraw = stl_redraw;
    t.set_attributes = stl_set_attributes;
    t.set_stereo = stl_set_stereo;
    t.set_aspect = stl_set_aspect;
    t.set_banner = quiet_banner;
    t.set_color_rep = quiet_color_rep;
    t.set_color_table = quiet_color_table;
    t.set_light_rep = quiet_light_rep;
    t.request_locator = quiet_locator;
    t.save_image = no_save;
    t.print_image = no_print;
    t.immediate_annot_text = quiet_immediate;
    t.immediate_text = quiet_immediate;
    t.execute_structure = stl_execute_structure;
    t.window_destroyed = quiet_ws;
    t.expose = quiet_expose;
    t.resize = quiet_ws;
    t.invert_image = quiet_ws;
    t.set_background = quiet_color;
    t.set_foreground = quiet_color;
    t.get_color = quiet_get_color;
    t.driver_changed = quiet_ws;
}

}  // namespace

RuvControlTable *stl_install(void)
{
    fill_elements();
    fill_controls();
    ruv_identity(global);
    view_index = 0;
    return &controls;
}

int stl_file_failed(void)
{
    return last_failed;
}
