// The slice's frame: its plane and matrices from three points or from an
// origin, a normal and an up vector, worked out in double precision; the
// window's floats of them, and the double-precision copies the picks
// find them by.
#include "engine/operators/slice_internal.h"

#include <algorithm>
#include <cstring>

#include "engine/data/mwd_cache.h"
#include "engine/shell/messages.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/windows/window_hooks.h"

using namespace slice_internal;

namespace slice_internal {

// The frame of three points: X along R - O, Y along the part of U - O
// across X, Z = X x Y; zero axes where the points give none.  Also the
// cosine of the angle between R - O and U - O.
SliceFrame frame_of_points(const float *points, double *cosine)
{
    const float *U = points, *O = points + 3, *R = points + 6;
    SliceFrame f;
    double w[3], wl = 0, dot = 0;
    f.width = 0;
    for (int c = 0; c < 3; c++) {
        f.origin[c] = O[c];
        f.x[c] = double(R[c]) - O[c];
        w[c] = double(U[c]) - O[c];
        f.width += f.x[c] * f.x[c];
        wl += w[c] * w[c];
    }
    f.width = std::sqrt(f.width);
    wl = std::sqrt(wl);
    for (int c = 0; c < 3; c++) {
        f.x[c] = f.width > 0 ? f.x[c] / f.width : 0;
        dot += w[c] * f.x[c];
    }
    if (cosine)
        *cosine = wl > 0 ? dot / wl : 0;
    f.height = 0;
    for (int c = 0; c < 3; c++) {
        f.y[c] = w[c] - dot * f.x[c];
        f.height += f.y[c] * f.y[c];
    }
    f.height = std::sqrt(f.height);
    for (int c = 0; c < 3; c++)
        f.y[c] = f.height > 0 ? f.y[c] / f.height : 0;
    f.z[0] = f.x[1] * f.y[2] - f.x[2] * f.y[1];
    f.z[1] = f.x[2] * f.y[0] - f.x[0] * f.y[2];
    f.z[2] = f.x[0] * f.y[1] - f.x[1] * f.y[0];
    return f;
}

// From a frame: the plane through its origin across its normal.
SliceMap map_of(const SliceFrame &f)
{
    SliceMap m;
    const double *axes[3] = {f.x, f.y, f.z};
    for (int c = 0; c < 3; c++) {
        m.plane[c] = f.z[c];
        for (int r = 0; r < 3; r++)
            m.axis[c][r] = axes[c][r];
        m.shift[c] = -(f.origin[0] * axes[c][0] + f.origin[1] * axes[c][1] + f.origin[2] * axes[c][2]);
    }
    m.plane[3] = -(f.z[0] * f.origin[0] + f.z[1] * f.origin[1] + f.z[2] * f.origin[2]);
    return m;
}

SliceMap map_of_points(const float *points)
{
    float plane[4], M[16], W[16];
    CalcSlicePlane(points, points + 3, points + 6, plane);
    CalcSliceMatrices(points, points + 3, points + 6, M, W);
    return map_of(M, plane);
}

}  // namespace slice_internal

namespace {

// The slices cut so far in double precision, the one cut or used last
// first.  A window is given a slice's floats by the cut, and again by the
// value kept between plots that the cut made (in any window, after the
// window was emptied); the floats find the double-precision slice they
// were rounded from here.  Entries are small: many are kept, so that a
// kept slice finds its own however many others were cut since.
constexpr std::size_t SLICES_KEPT = 256;

std::vector<SliceTransformExact> &slices_kept()
{
    // Its room is taken once: keeping a slice never asks for memory.
    static std::vector<SliceTransformExact> *kept = [] {
        auto *v = new std::vector<SliceTransformExact>;
        v->reserve(SLICES_KEPT);
        return v;
    }();
    return *kept;
}

bool same_floats(const SliceTransformExact &e, const float *plane, const float *to_plane, const float *to_world)
{
    return std::memcmp(e.plane_f, plane, sizeof e.plane_f) == 0 &&
           std::memcmp(e.to_plane_f, to_plane, sizeof e.to_plane_f) == 0 &&
           std::memcmp(e.to_world_f, to_world, sizeof e.to_world_f) == 0;
}

// The entry whose floats these are, moved to the front; none without one.
SliceTransformExact *find_kept(const float *plane, const float *to_plane, const float *to_world)
{
    std::vector<SliceTransformExact> &kept = slices_kept();
    for (std::size_t k = 0; k < kept.size(); k++)
        if (same_floats(kept[k], plane, to_plane, to_world)) {
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(k),
                        kept.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            return &kept.front();
        }
    return nullptr;
}

// The window takes the slice's floats, the slice is kept in double
// precision (with its 2-D origin, none but a far orthogonal slice's), and
// the picks made on the old slice go.
void store_transform(const SliceTransformExact &e)
{
    const int slot = GetActiveDisplay();
    SetSliceTransform(slot, e.plane_f, e.to_plane_f, e.to_world_f);
    mwd_cache_note_slice();
    if (SliceTransformExact *same = find_kept(e.plane_f, e.to_plane_f, e.to_world_f)) {
        *same = e;
    } else {
        std::vector<SliceTransformExact> &kept = slices_kept();
        if (kept.size() >= SLICES_KEPT)
            kept.pop_back();
        kept.insert(kept.begin(), e);
    }
    window_hooks().free_pick_data(slot);
}

}  // namespace

int GetWindowSliceExact(int window, SliceTransformExact *e)
{
    if (!e || GetSliceTransform(window, e->plane_f, e->to_plane_f, e->to_world_f) != 0)
        return -1;
    if (const SliceTransformExact *kept = find_kept(e->plane_f, e->to_plane_f, e->to_world_f)) {
        *e = *kept;
        return 0;
    }
    std::copy(e->plane_f, e->plane_f + 4, e->plane);
    std::copy(e->to_plane_f, e->to_plane_f + 16, e->to_plane);
    std::copy(e->to_world_f, e->to_world_f + 16, e->to_world);
    e->origin2d[0] = e->origin2d[1] = 0;
    e->origin2d_set = 0;
    return 0;
}

void StoreSliceTransform(const float *points)
{
    // The cut by points is made with these floats (map_of_points).
    SliceTransformExact e;
    CalcSlicePlane(points, points + 3, points + 6, e.plane_f);
    CalcSliceMatrices(points, points + 3, points + 6, e.to_plane_f, e.to_world_f);
    std::copy(e.plane_f, e.plane_f + 4, e.plane);
    std::copy(e.to_plane_f, e.to_plane_f + 16, e.to_plane);
    std::copy(e.to_world_f, e.to_world_f + 16, e.to_world);
    store_transform(e);
}

int CalcSlicePlane(const float *U, const float *O, const float *R, float *plane)
{
    double r[3], u[3];
    for (int c = 0; c < 3; c++) {
        r[c] = R[c] - O[c];
        u[c] = U[c] - O[c];
    }
    double n[3] = {r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2], r[0] * u[1] - r[1] * u[0]};
    for (int c = 0; c < 3; c++)
        plane[c] = static_cast<float>(n[c]);
    plane[3] = static_cast<float>(-(n[0] * O[0] + n[1] * O[1] + n[2] * O[2]));
    return 0;
}

void CalcSliceMatrices(const float *U, const float *O, const float *R, float *to_plane, float *to_world)
{
    double X[3], Y[3], Z[3], w[3], xl = 0, yl = 0, dot = 0;
    for (int c = 0; c < 3; c++) {
        X[c] = R[c] - O[c];
        xl += X[c] * X[c];
    }
    xl = std::sqrt(xl);
    for (int c = 0; c < 3; c++) {
        X[c] = xl > 0 ? X[c] / xl : 0;
        w[c] = U[c] - O[c];
        dot += w[c] * X[c];
    }
    for (int c = 0; c < 3; c++) {
        Y[c] = w[c] - dot * X[c];
        yl += Y[c] * Y[c];
    }
    yl = std::sqrt(yl);
    for (int c = 0; c < 3; c++)
        Y[c] = yl > 0 ? Y[c] / yl : 0;
    Z[0] = X[1] * Y[2] - X[2] * Y[1];
    Z[1] = X[2] * Y[0] - X[0] * Y[2];
    Z[2] = X[0] * Y[1] - X[1] * Y[0];
    const double *axes[3] = {X, Y, Z};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            to_plane[4 * r + c] = static_cast<float>(axes[c][r]);
            to_world[4 * r + c] = static_cast<float>(axes[r][c]);
        }
    for (int r = 0; r < 3; r++) {
        to_plane[4 * r + 3] = 0;
        to_world[4 * r + 3] = 0;
    }
    for (int c = 0; c < 3; c++) {
        to_plane[12 + c] = static_cast<float>(-(O[0] * axes[c][0] + O[1] * axes[c][1] + O[2] * axes[c][2]));
        to_world[12 + c] = O[c];
    }
    to_plane[15] = to_world[15] = 1;
}

void SliceTransformPoint(float x, float y, const float *M, float *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = x * M[i] + y * M[4 + i] + M[12 + i];
}

void SliceTransformPoint(double x, double y, const double *M, double *out)
{
    for (int i = 0; i < 3; i++)
        out[i] = x * M[i] + y * M[4 + i] + M[12 + i];
}

int CalcSliceFrame(const float *origin, const float *normal, const float *up, int dims,
                   const float *min_extents, const float *max_extents, SliceFrame *f)
{
    const double o[3] = {origin[0], origin[1], origin[2]}, n[3] = {normal[0], normal[1], normal[2]},
                 u[3] = {up[0], up[1], up[2]};
    return CalcSliceFrame(o, n, u, dims, min_extents, max_extents, f);
}

int CalcSliceFrame(const double *origin, const double *normal, const double *up, int dims,
                   const float *min_extents, const float *max_extents, SliceFrame *f)
{
    double n[3], u[3], nl = 0, ul = 0;
    for (int c = 0; c < 3; c++) {
        nl += normal[c] * normal[c];
        ul += up[c] * up[c];
        f->origin[c] = origin[c];
    }
    nl = std::sqrt(nl);
    ul = std::sqrt(ul);
    if (!finite3(f->origin)) {
        ErrorMsg("(CalcSlicePoints) -- The origin of the slice is not a finite point.");
        return -1;
    }
    if (!(nl > 0) || !std::isfinite(nl)) {
        ErrorMsg("(CalcSlicePoints) -- The normal has no direction: it must have a finite, non-zero length for "
                 "the slice to proceed.");
        return -1;
    }
    for (int c = 0; c < 3; c++) {
        n[c] = normal[c] / nl;
        u[c] = ul > 0 && std::isfinite(ul) ? up[c] / ul : 0;
    }
    // An up vector along the normal, either way, leaves no in-plane
    // direction; so does one of no length.
    bool same = true, opposite = true;
    for (int c = 0; c < 3; c++) {
        same = same && (u[c] - n[c]) * (u[c] - n[c]) < 1e-6;
        opposite = opposite && (u[c] + n[c]) * (u[c] + n[c]) < 1e-6;
    }
    const bool none = !(ul > 0) || !std::isfinite(ul);
    if (same || opposite || none) {
        if (dims != 3) {
            ErrorMsg(none ? "(CalcSlicePoints) -- Your up vector has no direction.  It must have a finite, "
                            "non-zero length for the slice to proceed."
                          : "(CalcSlicePoints) -- Your up vector and your normal are the same vector.  They must "
                            "be different for the slice to proceed.");
            return -1;
        }
        bool z_normal = n[0] == 0 && n[1] == 0 && std::fabs(n[2]) == 1;
        u[0] = z_normal ? 1 : 0;
        u[1] = 0;
        u[2] = z_normal ? 0 : 1;
        if (!z_normal && n[0] == 0 && n[1] == 0)
            u[0] = 1, u[2] = 0;
        // An up vector along a normal close to z.
        if ((u[0] - n[0]) * (u[0] - n[0]) + (u[1] - n[1]) * (u[1] - n[1]) + (u[2] - n[2]) * (u[2] - n[2]) < 1e-6 ||
            (u[0] + n[0]) * (u[0] + n[0]) + (u[1] + n[1]) * (u[1] + n[1]) + (u[2] + n[2]) * (u[2] + n[2]) < 1e-6)
            u[0] = 1, u[2] = 0;
    }
    // X = u x n (to the right), Z = n, Y = Z x X (the up vector across
    // the normal): perpendicular and of unit length, in double precision.
    double a[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
    const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(al > 0)) {
        ErrorMsg("(CalcSlicePoints) -- Your up vector and your normal are the same vector.  They must be "
                 "different for the slice to proceed.");
        return -1;
    }
    for (int c = 0; c < 3; c++) {
        f->x[c] = a[c] / al;
        f->z[c] = n[c];
    }
    f->y[0] = f->z[1] * f->x[2] - f->z[2] * f->x[1];
    f->y[1] = f->z[2] * f->x[0] - f->z[0] * f->x[2];
    f->y[2] = f->z[0] * f->x[1] - f->z[1] * f->x[0];
    double L = 0;
    for (int c = 0; c < 3; c++) {
        double d = double(max_extents[c]) - min_extents[c];
        L += d * d;
    }
    L = std::sqrt(L);
    if (!(L > 0) || !std::isfinite(L))
        L = 1;
    f->width = f->height = L;
    return 0;
}

int CalcSlicePoints(const float *origin, const float *normal, const float *up, int dims,
                    const float *min_extents, const float *max_extents, float *points)
{
    SliceFrame f;
    if (CalcSliceFrame(origin, normal, up, dims, min_extents, max_extents, &f) != 0)
        return -1;
    for (int c = 0; c < 3; c++) {
        points[c] = static_cast<float>(f.origin[c] + f.height * f.y[c]);
        points[3 + c] = origin[c];
        points[6 + c] = static_cast<float>(f.origin[c] + f.width * f.x[c]);
    }
    return 0;
}

namespace slice_internal {

// The window keeps the slice's plane and matrices in floats, made from
// the frame in double precision: the plane (a, b, c) = (R - O) x (U - O)
// with R = O + width X and U = O + height Y.
// The double-precision copy is the map the cut was made by (map_of(f)),
// so that the picks cut the same polygons.
void store_frame(const SliceFrame &f, const double *origin2d)
{
    SliceTransformExact e;
    const SliceMap map = map_of(f);
    const double *axes[3] = {f.x, f.y, f.z};
    for (int c = 0; c < 4; c++)
        e.plane[c] = map.plane[c];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            e.to_plane[4 * r + c] = map.axis[c][r];
            e.to_world[4 * r + c] = axes[r][c];
        }
    for (int r = 0; r < 3; r++)
        e.to_plane[4 * r + 3] = e.to_world[4 * r + 3] = 0;
    for (int c = 0; c < 3; c++) {
        e.to_plane[12 + c] = map.shift[c];
        e.to_world[12 + c] = f.origin[c];
    }
    e.to_plane[15] = e.to_world[15] = 1;
    const double scale = f.width * f.height;
    for (int c = 0; c < 4; c++)
        e.plane_f[c] = static_cast<float>(scale * e.plane[c]);
    for (int k = 0; k < 16; k++) {
        e.to_plane_f[k] = static_cast<float>(e.to_plane[k]);
        e.to_world_f[k] = static_cast<float>(e.to_world[k]);
    }
    if (origin2d) {
        e.origin2d[0] = origin2d[0];
        e.origin2d[1] = origin2d[1];
        e.origin2d_set = 1;
    }
    store_transform(e);
}

}  // namespace slice_internal

void StoreSliceFrame(const SliceFrame *f, const double *origin2d)
{
    store_frame(*f, origin2d);
}
