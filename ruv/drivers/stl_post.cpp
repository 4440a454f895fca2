/*
 * The facets of the STL driver's frame (stl_driver.h): each surface element
 * posts its triangles, their points through the current global transform
 * as everywhere in Ruv (row vectors, translation in m12..m14) and moved by
 * the origin in double, kept as the floats the file holds.  Fill areas and
 * fill area sets are fanned from their first point, triangle meshes give a
 * facet per triangle, quadrilateral and rectilinear meshes two per cell.
 * Under a mirroring transform the facet's winding is reversed so that its
 * normal still points the same way; a normal the element gives goes
 * through the cofactor of the transform's linear part, which is the
 * inverse transpose scaled by the determinant.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/stl_builder.h"
#include "ruv/drivers/stl_driver.h"

namespace stl_driver {

StlFrame frame;
bool posting;
float global[16];
double origin[3];
int source_now;
float solved_reach;

namespace {

typedef StlVec Vec;

bool finite(const Vec &a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

Vec row(int r)
{
    return {global[4 * r], global[4 * r + 1], global[4 * r + 2]};
}

/* A point's world coordinates: through the global transform, then moved
 * by the origin in double, so that the frame holds the floats the file
 * does and is mended as it will be read.  Without an origin a point is
 * left as it is (a zero keeps its sign). */
Vec transform_point(const Vec &p)
{
    const float *m = global;
    Vec w = {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
             p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
             p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    if (origin[0] != 0 || origin[1] != 0 || origin[2] != 0)
        w = {w.x + origin[0], w.y + origin[1], w.z + origin[2]};
    return w;
}

/* The cofactor matrix C of the linear part A maps u x v to (u A) x (v A),
 * so n C = nx (r1 x r2) + ny (r2 x r0) + nz (r0 x r1) with r the rows of
 * A; its rows and the determinant, made again when the transform
 * changes. */
struct Linear {
    Vec c0, c1, c2;
    double det;
    bool valid;
} linear;

const Linear &linear_part()
{
    if (!linear.valid) {
        const Vec r0 = row(0), r1 = row(1), r2 = row(2);
        linear = {cross(r1, r2), cross(r2, r0), cross(r0, r1), 0, true};
        linear.det = dot(r0, linear.c0);
    }
    return linear;
}

Vec transform_normal(const Vec &n)
{
    const Linear &l = linear_part();
    return {n.x * l.c0.x + n.y * l.c1.x + n.z * l.c2.x, n.x * l.c0.y + n.y * l.c1.y + n.z * l.c2.y,
            n.x * l.c0.z + n.y * l.c1.z + n.z * l.c2.z};
}

/* The transforms facets of the frame were posted under, and the place of
 * the current one among them (-1 until a facet needs it): runs of one
 * transform make one picture. */
std::vector<std::array<float, 16>> transforms;
int group_now = -1;

int group_of_global()
{
    if (group_now < 0) {
        std::array<float, 16> m;
        std::memcpy(m.data(), global, sizeof global);
        const auto at = std::find(transforms.begin(), transforms.end(), m);
        group_now = static_cast<int>(at - transforms.begin());
        if (at == transforms.end())
            transforms.push_back(m);
    }
    return group_now;
}

uint32_t key_bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b == 0x80000000u ? 0 : b;
}

/* The frame's points, by their bits (the two zeros alike): a point met
 * lately is held once however many facets name it (the facets of surfaces
 * posted a polygon at a time, material surfaces and zone faces, share their
 * corners as a triangle mesh's do), found by the low bits of its hash
 * among the points met last.  One met again long after is held again: the
 * weld makes the two one vertex, as it does any twins. */
struct RecentPoint {
    uint32_t bits[3];
    int at;  /* -1: none */
};
RecentPoint recent_point[65536];

int frame_point(const StlPoint &p)
{
    const uint32_t bx = key_bits(p.x), by = key_bits(p.y), bz = key_bits(p.z);
    RecentPoint &recent = recent_point[stl_build::hash3(bx, by, bz) & 65535];
    if (recent.at >= 0 && recent.bits[0] == bx && recent.bits[1] == by && recent.bits[2] == bz)
        return recent.at;
    recent = {{bx, by, bz}, static_cast<int>(frame.point.size())};
    frame.point.push_back(p);
    return recent.at;
}

/* Starts the frame's points afresh. */
void reset_points()
{
    for (RecentPoint &r : recent_point)
        r.at = -1;
}

/* The points of an element, each transformed into the frame when a facet
 * first names it: its number among the frame's points, or -1 when it is
 * not a number.  One element's at a time. */
StlArray<int> point_at;

class Points {
  public:
    explicit Points(std::size_t n) { point_at.assign(n, UNSEEN); }
    template <class Point>
    int operator()(std::size_t i, Point point)
    {
        int &at = point_at[i];
        if (at == UNSEEN) {
            const StlPoint p(transform_point(point(i)));
            at = finite(p) ? frame_point(p) : -1;
        }
        return at;
    }

  private:
    static constexpr int UNSEEN = -2;
};

/* How many facets back a face posted again is looked for. */
const std::size_t AGAIN_LOOKBACK = 8;

/* The facet of the frame's points a, b, c; given, the normal its element
 * gives, before the transform.  A corner that is not a number has no
 * place in a solid: the facet is left out rather than written as "nan". */
void post_facet(int a, int b, int c, const Vec *given = nullptr)
{
    if (a < 0 || b < 0 || c < 0)
        return;
    Vec tn = {0, 0, 0};
    if (given)
        tn = transform_normal(*given);
    if (linear_part().det < 0) {
        tn = {-tn.x, -tn.y, -tn.z};
        std::swap(b, c);
    }
    /* The other side of a face posted a moment ago (material surfaces
     * post faces towards unselected materials so) is no new facet. */
    if (frame.posted_again({{a, b, c}}, source_now, AGAIN_LOOKBACK))
        return;
    frame.post({{a, b, c}}, source_now, group_of_global());
    if (solved_reach > 0)
        for (int p : {a, b, c})
            frame.solve(p, solved_reach);
    if (given) {
        uint32_t packed[3];
        pack_normal(tn, packed);
        frame.set_normal(packed);
    }
}

/* Room for n more facets and points, growing by half at least. */
void reserve_facets(std::size_t n, std::size_t points)
{
    if (frame.facet.size() + n > frame.facet.capacity())
        frame.facet.reserve(std::max(frame.facet.size() + n, frame.facet.capacity() + frame.facet.capacity() / 2));
    if (frame.point.size() + points > frame.point.capacity())
        frame.point.reserve(std::max(frame.point.size() + points, frame.point.capacity() + frame.point.capacity() / 2));
}

/* Point i of coordinates laid out x[n], y[n], z[n]. */
Vec coord_point(const float *coords, int n, int i)
{
    return {coords[i], coords[n + i], coords[2 * n + i]};
}

/* A fan over points first..last, ending at a point that repeats the first. */
void fan(const float *coords, int n, int first, int last)
{
    if (!posting || !coords || last - first < 2)
        return;
    Points at(static_cast<std::size_t>(last - first) + 1);
    auto point = [&](std::size_t i) { return coord_point(coords, n, first + static_cast<int>(i)); };
    const Vec p0 = point(0);
    for (int i = 2; i <= last - first; i++) {
        const Vec p = point(i);
        if (p.x == p0.x && p.y == p0.y && p.z == p0.z)
            return;
        post_facet(at(0, point), at(i - 1, point), at(i, point));
    }
}

/* x, y, z: the first three numbers of a vertex record. */
Vec record_point(const float *records, int size, int i)
{
    const float *r = records + static_cast<std::size_t>(i) * size;
    return {r[0], r[1], r[2]};
}

/* Quadrilateral (25) and rectilinear (27) meshes: each cell as the two
 * facets (i, j) (i+1, j) (i+1, j+1) and (i, j) (i+1, j+1) (i, j+1).
 * Rectilinear meshes hold x per column and y per row, quad meshes both
 * per point; z is per point in both. */
void mesh3(const RuvMeshData *d, bool rect)
{
    if (!posting || !d->x || !d->y || !d->z || d->columns < 2 || d->rows < 2)
        return;
    const int nx = d->columns;
    const std::size_t points = static_cast<std::size_t>(nx) * d->rows;
    reserve_facets(2 * static_cast<std::size_t>(nx - 1) * (d->rows - 1), points);
    Points at(points);
    auto point = [&](std::size_t p) -> Vec {
        const std::size_t i = p % nx, j = p / nx;
        return {rect ? d->x[i] : d->x[p], rect ? d->y[j] : d->y[p], d->z[p]};
    };
    for (int j = 0; j + 1 < d->rows; j++)
        for (int i = 0; i + 1 < nx; i++) {
            const std::size_t p00 = static_cast<std::size_t>(j) * nx + i, p10 = p00 + 1, p01 = p00 + nx,
                              p11 = p01 + 1;
            post_facet(at(p00, point), at(p10, point), at(p11, point));
            post_facet(at(p00, point), at(p11, point), at(p01, point));
        }
}

}  // namespace

/* The frame is done with: its points met last, runs and transforms start
 * afresh, and the element scratch goes back when it grew large. */
void posting_done()
{
    if (stl_large_frame(point_at.capacity()))
        StlArray<int>().swap(point_at);
    reset_points();
    source_now = 0;
    transforms.clear();
    group_now = -1;
    linear.valid = false;
}

void transform_changed()
{
    group_now = -1;
    linear.valid = false;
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
        if (!posting || !d->vertices || !ruv_loop_range(d->ends, d->sets, s, &first, &last))
            continue;
        Points at(static_cast<std::size_t>(last - first) + 1);
        auto point = [&](std::size_t i) { return record_point(d->vertices, vsize, first + static_cast<int>(i)); };
        for (int i = 2; i <= last - first; i++) {
            const int a = at(0, point), b = at(i - 1, point), c = at(i, point);
            if (normal_at >= 0 && d->facets) {
                const float *f = d->facets + static_cast<std::size_t>(s) * fsize + normal_at;
                const Vec given = {f[0], f[1], f[2]};
                post_facet(a, b, c, &given);
            } else {
                post_facet(a, b, c);
            }
        }
    }
}

void el_tri_mesh3(RuvTraversalContext *, void *data)
{
    const RuvTriMeshData *d = static_cast<const RuvTriMeshData *>(data);
    if (!posting || !d->corners || !d->vertex_data)
        return;
    const int vsize = ruv_vertex3_size(d->vertex_flag);
    reserve_facets(d->triangles, d->vertices);
    Points at(d->vertices);
    auto point = [&](std::size_t v) { return record_point(d->vertex_data, vsize, static_cast<int>(v)); };
    for (int t = 0; t < d->triangles; t++)
        if (const int *c = ruv_triangle_corners(d, t))
            post_facet(at(c[0], point), at(c[1], point), at(c[2], point));
}

void el_quad_mesh3(RuvTraversalContext *, void *data)
{
    mesh3(static_cast<const RuvMeshData *>(data), false);
}

void el_rect_mesh3(RuvTraversalContext *, void *data)
{
    mesh3(static_cast<const RuvMeshData *>(data), true);
}

}  // namespace stl_driver
