/*
 * Views and transforms: modelling matrices, view orientation and view
 * mapping matrices with their error numbers, the shared view table, the
 * mapping of a window point back to world coordinates, and the primitive
 * counters.
 *
 * Matrices are in storage order; m[4r + c] is row r, column c, and points
 * are row vectors, so the storage product A.B applied to a point performs A
 * first.
 */
#include "ruv/ruv_private.h"

#include "ruv/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Entry 0 is the default view, which every workstation shares; the others are told apart by
// workstation and index together. Pointers into the table go stale when it grows.
std::vector<RuvViewRep> views;
const std::size_t VIEW_TABLE_STEP = 2;

int primitive_lines = 0;
int primitive_polys = 0;

// The diagonal elements 0, 5, 10 and 15 are the indices divisible by 5.
template <typename T>
void identity(T m[16])
{
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? T(1) : T(0);
}

/* r = a . b; r may be a or b. */
template <typename T>
void multiply(const T a[16], const T b[16], T r[16])
{
    ruv_matrix_product<T>(a, b, r);
}

// Lets callers pass a null error pointer, as PBuildTransformMatrix3 does for its inner steps.
void set_error(int *error, int value)
{
    if (error)
        *error = value;
}

// For row vectors the offsets belong in the last row, elements 12 to 14, where the point's w of 1
// picks them up.
void translation(double dx, double dy, double dz, float m[16])
{
    identity(m);
    m[12] = static_cast<float>(dx);
    m[13] = static_cast<float>(dy);
    m[14] = static_cast<float>(dz);
}

}  // namespace

void PTranslate3(double dx, double dy, double dz, int *error, float m[16])
{
    set_error(error, 0);
    translation(dx, dy, dz, m);
}

void PScale3(double sx, double sy, double sz, int *error, float m[16])
{
    set_error(error, 0);
    identity(m);
    m[0] = static_cast<float>(sx);
    m[5] = static_cast<float>(sy);
    m[10] = static_cast<float>(sz);
}

// The angle is in radians. Applied to a row vector, y becomes c*y + s*z and z becomes c*z - s*y,
// so a quarter turn takes (0, 1, 0) to (0, 0, -1).
void PRotateX(double angle, int *error, float m[16])
{
    set_error(error, 0);
    identity(m);
    float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
}

// Here x becomes c*x - s*z and z becomes s*x + c*z, so a quarter turn takes (1, 0, 0) to (0, 0,
// 1). The signs sit opposite to those of PRotateX and PRotateZ, which keeps the sense of turning
// the same about the three axes.
void PRotateY(double angle, int *error, float m[16])
{
    set_error(error, 0);
    identity(m);
    float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
}

// A quarter turn takes (1, 0, 0) to (0, -1, 0).
void PRotateZ(double angle, int *error, float m[16])
{
    set_error(error, 0);
    identity(m);
    float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
}

// The operands are swapped for multiply, so b acts on a point first and a second. With a scaling
// by 2 and b shifting x by 1, x = 0 goes to 1 and then to 2; the other order would give 1.
void PComposeMatrix3(const float a[16], const float b[16], int *error, float result[16])
{
    set_error(error, 0);
    multiply(b, a, result);
}

void PTransformPoint3(double x, double y, double z, const float m[16], int *error, float *xo,
                      float *yo, float *zo)
{
    set_error(error, 0);
    double p[4];
    for (int c = 0; c < 4; c++)
        p[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    // When w is 0 there is no finite point: the error is set, but the undivided coordinates are
    // still written to the outputs. Callers must look at the error before using them.
    if (p[3] != 0) {
        p[0] /= p[3];
        p[1] /= p[3];
        p[2] /= p[3];
    } else {
        set_error(error, RUV_ERR_VIEW_UNDEFINED);
    }
    if (xo) *xo = static_cast<float>(p[0]);
    if (yo) *yo = static_cast<float>(p[1]);
    if (zo) *zo = static_cast<float>(p[2]);
}

void PBuildTransformMatrix3(double fx, double fy, double fz, double sx, double sy, double sz,
                            double ax, double ay, double az, double scx, double scy, double scz,
                            int *error, float result[16])
{
    /* A point (a row vector) is scaled, then turned about x, y and z, all
     * about the fixed point, which therefore stays where it is; then the
     * whole is shifted.  Each step is appended to the steps before it:
     * PComposeMatrix3 (next, current) gives current x next, which applies
     * current first. */
    float current[16], next[16], step[16];
    // Moves the fixed point to the origin, about which the scaling and the turns work; a later
    // step moves it back. With the fixed point at x = 1 and a scale of 2, x = 2 goes to 1, 2 and
    // then 3, while x = 1 goes to 0, 0 and back to 1.
    translation(-fx, -fy, -fz, current);
    PScale3(scx, scy, scz, nullptr, step);
    PComposeMatrix3(step, current, nullptr, next);
    PRotateX(ax, nullptr, step);
    PComposeMatrix3(step, next, nullptr, current);
    PRotateY(ay, nullptr, step);
    PComposeMatrix3(step, current, nullptr, next);
    PRotateZ(az, nullptr, step);
    PComposeMatrix3(step, next, nullptr, current);
    translation(fx, fy, fz, step);
    PComposeMatrix3(step, current, nullptr, next);
    translation(sx, sy, sz, step);
    PComposeMatrix3(step, next, nullptr, result);
    set_error(error, 0);
}

// Builds the matrix that takes world points to view coordinates, with the reference point at the
// origin, the plane normal along z and the up vector in the y-z plane. On an error m is left
// untouched.
void PEvalViewOrientationMatrix3(double vrp_x, double vrp_y, double vrp_z, double vpn_x,
                                 double vpn_y, double vpn_z, double vup_x, double vup_y,
                                 double vup_z, int *error, float m[16])
{
    set_error(error, 0);
    if (ruv_system_state != RUV_PHOP) {
        set_error(error, RUV_ERR_NOT_OPEN);
        return;
    }
    // The cross product of normal and up vanishes when they are parallel, and then no x axis can
    // be derived from them.
    double cx = vpn_y * vup_z - vpn_z * vup_y;
    double cy = vpn_z * vup_x - vpn_x * vup_z;
    double cz = vpn_x * vup_y - vpn_y * vup_x;
    if (std::fabs(cx) + std::fabs(cy) + std::fabs(cz) < 0.00001) {
        set_error(error, RUV_ERR_PARALLEL);
        return;
    }
    double nl = std::sqrt(vpn_x * vpn_x + vpn_y * vpn_y + vpn_z * vpn_z);
    if (nl == 0) {
        set_error(error, RUV_ERR_ZERO_NORMAL);
        return;
    }
    if (vup_x == 0 && vup_y == 0 && vup_z == 0) {
        set_error(error, RUV_ERR_ZERO_UP);
        return;
    }
    double n[3] = {vpn_x / nl, vpn_y / nl, vpn_z / nl};
    // Takes out of the up vector its part along the normal, which leaves v at right angles to n.
    // With n = (0, 0, 1) and up = (0, 1, 1), d is 1 and v is (0, 1, 0); u, the product v x n, is
    // then (1, 0, 0).
    double d = vup_x * n[0] + vup_y * n[1] + vup_z * n[2];
    double v[3] = {vup_x - d * n[0], vup_y - d * n[1], vup_z - d * n[2]};
    double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double &c : v)
        c /= vl;
    double u[3] = {v[1] * n[2] - v[2] * n[1], v[2] * n[0] - v[0] * n[2],
                   v[0] * n[1] - v[1] * n[0]};
    // The axes go in as columns, so a row vector times this matrix gives its dot products with u,
    // v and n, which are its view coordinates.
    double r[16] = {};
    for (int i = 0; i < 3; i++) {
        r[4 * i + 0] = u[i];
        r[4 * i + 1] = v[i];
        r[4 * i + 2] = n[i];
    }
    r[15] = 1;
    double t[16];
    identity(t);
    t[12] = -vrp_x;
    t[13] = -vrp_y;
    t[14] = -vrp_z;
    // The shift comes first and the rotation second, so the reference point lands exactly at the
    // origin. The work stays in double until the copy to m.
    multiply(t, r, t);
    for (int i = 0; i < 16; i++)
        m[i] = static_cast<float>(t[i]);
}

void PEvalViewOrientationMatrix(double vrp_x, double vrp_y, double vup_x, double vup_y,
                                int *error, float m[16])
{
    set_error(error, 0);
    if (ruv_system_state != RUV_PHOP) {
        set_error(error, RUV_ERR_NOT_OPEN);
        return;
    }
    // Tested here because the 3-D routine would find a zero up vector parallel to the normal and
    // report RUV_ERR_PARALLEL instead.
    if (vup_x == 0 && vup_y == 0) {
        set_error(error, RUV_ERR_ZERO_UP);
        return;
    }
    // The 2-D view is the 3-D one seen along z: reference point at z 0, normal (0, 0, 1) and an up
    // vector in the x-y plane.
    PEvalViewOrientationMatrix3(vrp_x, vrp_y, 0, 0, 0, 1, vup_x, vup_y, 0, error, m);
}

namespace {

/* The checks of a 3-D view mapping, in their order; 0 when it is sound.
 * An empty window (no extent) is refused like a reversed one, since the
 * mapping would divide by its extent. */
int mapping_error(const float window[4], const float viewport[6], double prp_z,
                  double view_plane, double back, double front)
{
    if (ruv_system_state != RUV_PHOP)
        return RUV_ERR_NOT_OPEN;
    // Written as a negated "greater than" so that a NaN limit is refused too.
    if (!(window[1] > window[0]) || !(window[3] > window[2]))
        return RUV_ERR_WINDOW;
    // Unlike the window, a viewport may have no extent, since nothing divides by it.
    for (int a = 0; a < 3; a++)
        if (viewport[2 * a + 1] < viewport[2 * a])
            return RUV_ERR_VIEWPORT;
    // The planes are not yet known to be in order at this point, so both orders are tried.
    if ((back < prp_z && prp_z < front) || (front < prp_z && prp_z < back))
        return RUV_ERR_PRP_BETWEEN;
    if (view_plane == prp_z)
        return RUV_ERR_PRP_ON_VIEW_PLANE;
    if (back > front)
        return RUV_ERR_BACK_FRONT;
    for (int i = 0; i < 6; i++)
        if (viewport[i] < 0 || viewport[i] > 1)
            return RUV_ERR_VIEWPORT_RANGE;
    // parallel_mapping divides by front - back, so equal planes must not reach it.
    if (back == front)
        return RUV_ERR_PLANES_EQUAL;
    // The view plane must lie on the same side of the reference point as the back plane. With
    // prp_z 5 and back -1, a view plane at 6 is refused and one at 0 is accepted.
    if ((prp_z > back && view_plane > prp_z) || (prp_z < back && view_plane < prp_z))
        return RUV_ERR_VIEW_PLANE_SIDE;
    if (prp_z == front)
        return RUV_ERR_PRP_ON_FRONT;
    return 0;
}

/* The parallel window-to-viewport matrix A. */
void parallel_mapping(const float window[4], const float viewport[6], double back,
                      double front, double a[16])
{
    // Each axis is scaled by the ratio of the extents and shifted so that the middle of the window
    // falls on the middle of the viewport. For a window of 0..10 and a viewport of 0..1, l is 0.1,
    // the centres are 5 and 0.5, and the shift is 0.
    double cx = (window[0] + window[1]) / 2.0, cy = (window[2] + window[3]) / 2.0;
    double vx = (viewport[0] + viewport[1]) / 2.0, vy = (viewport[2] + viewport[3]) / 2.0,
           vz = (viewport[4] + viewport[5]) / 2.0;
    double l = (static_cast<double>(viewport[1]) - viewport[0]) / (window[1] - window[0]);
    double h = (static_cast<double>(viewport[3]) - viewport[2]) / (window[3] - window[2]);
    double k = (static_cast<double>(viewport[5]) - viewport[4]) / (front - back);
    // The negated middle of the depth range, so back maps to viewport[4] and front to viewport[5].
    // With back -1, front 0 and a viewport depth of 0..1, k is 1 and a[14] is 1: z -1 goes to 0
    // and z 0 to 1.
    double zc = -(back + front) / 2.0;
    for (int i = 0; i < 16; i++)
        a[i] = 0;
    a[0] = l;
    a[5] = h;
    a[10] = k;
    a[12] = vx - l * cx;
    a[13] = vy - h * cy;
    a[14] = vz + k * zc;
    a[15] = 1;
}

/* A, then a translation by -1/2, then P, then a translation by 1/2. */
void about_centre(const double a[16], const double p[16], float out[16])
{
    // P works about the origin, while the full viewport is centred on 1/2; the two shifts make
    // that centre the point towards which perspective shrinks the picture.
    double t[16], r[16];
    identity(t);
    t[12] = t[13] = t[14] = -0.5;
    multiply(a, t, r);
    multiply(r, p, r);
    t[12] = t[13] = t[14] = 0.5;
    multiply(r, t, r);
    for (int i = 0; i < 16; i++)
        out[i] = static_cast<float>(r[i]);
}

}  // namespace

void PEvalViewMappingMatrix3(const float window[4], const float viewport[6], int projection,
                             double, double, double prp_z, double view_plane, double back_plane,
                             double front_plane, int *error, float m[16])
{
    // The two unnamed parameters before prp_z have no effect on the result. On an error m keeps
    // its old contents.
    int e = mapping_error(window, viewport, prp_z, view_plane, back_plane, front_plane);
    set_error(error, e);
    if (e)
        return;
    double a[16];
    parallel_mapping(window, viewport, back_plane, front_plane, a);
    // Only projection 1 is perspective; any other value gives the parallel mapping.
    if (projection != 1) {
        for (int i = 0; i < 16; i++)
            m[i] = static_cast<float>(a[i]);
        return;
    }
    // The z of the projection reference point, carried through the parallel mapping.
    double n = a[14] + a[10] * prp_z;
    if (n == 0) {
        /* The projection centre lies on NPC z 0: no perspective divisor. */
        set_error(error, RUV_ERR_PRP_ON_VIEW_PLANE);
        return;
    }
    double p[16];
    identity(p);
    // With z measured from the centre 1/2, w becomes 1 - z / n, so x and y at depth 1/2 keep their
    // size. For n = 2, at depth 1 w is 0.75 and offsets from the centre grow by 4/3; at depth 0 w
    // is 1.25 and they shrink to 0.8.
    p[10] = 1 - 1 / n;
    p[11] = -1 / n;
    about_centre(a, p, m);
}

void PEvalStereoViewMappingMatrix3(const float window[4], const float viewport[6], int,
                                   double, double, double prp_z, double view_plane,
                                   double back_plane, double front_plane, double eye_separation,
                                   int *error, float left[16], float right[16])
{
    // The stereo mapping is perspective whatever projection is passed; that parameter is unnamed
    // and ignored.
    int e = mapping_error(window, viewport, prp_z, view_plane, back_plane, front_plane);
    if (!e && (eye_separation == 0 || prp_z == 0))
        e = RUV_ERR_PRP_ON_VIEW_PLANE;  /* no eye distance to divide by */
    set_error(error, e);
    if (e)
        return;
    double a[16];
    parallel_mapping(window, viewport, back_plane, front_plane, a);
    // Takes the place that n has in PEvalViewMappingMatrix3. For prp_z 5 and eye separation 0.05,
    // d is 2.
    double d = prp_z * 0.02 / eye_separation;
    double p[16];
    identity(p);
    p[10] = 1 - 1 / d;
    p[11] = -1 / d;
    p[8] = -0.01 / d;
    p[12] = 0.01;
    about_centre(a, p, left);
    // The right eye reuses the matrix of the left with only the signs of the x shear and the x
    // shift turned round.
    p[8] = 0.01 / d;
    p[12] = -0.01;
    about_centre(a, p, right);
}

void PEvalViewMappingMatrix(const float window[4], const float viewport[4], int *error,
                            float result[8])
{
    set_error(error, 0);
    int e = 0;
    if (ruv_system_state != RUV_PHOP)
        e = RUV_ERR_NOT_OPEN;
    else if (window[1] < window[0] || window[3] < window[2])
        e = RUV_ERR_WINDOW;
    else if (viewport[1] < viewport[0] || viewport[3] < viewport[2])
        e = RUV_ERR_VIEWPORT;
    else
        for (int i = 0; i < 4; i++)
            if (viewport[i] < 0 || viewport[i] > 1)
                e = RUV_ERR_VIEWPORT_RANGE;
    set_error(error, e);
    if (e)
        return;
    // The result is no matrix: it is the window followed by the viewport, which
    // PSetViewRepresentaton takes apart again and turns into a mapping matrix.
    for (int i = 0; i < 4; i++) {
        result[i] = window[i];
        result[4 + i] = viewport[i];
    }
}

/* ---- The view table ---- */

void ruv_views_init(void)
{
    // Starts the table with the default view alone, at entry 0, where view_table_find expects it.
    // Views set earlier are lost.
    views.clear();
    views.reserve(VIEW_TABLE_STEP);
    RuvViewRep d{};
    identity(d.orientation);
    identity(d.mapping);
    // Shifts z by 1, so depths of -1..0 land in the 0..1 that the clip limits keep.
    d.mapping[14] = 1;
    const float clip[6] = {0, 1, 0, 1, 0, 1};
    std::memcpy(d.clip, clip, sizeof clip);
    d.xy_clip = d.back_clip = d.front_clip = 1;
    views.push_back(d);
}

void ruv_views_free(void)
{
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<RuvViewRep>().swap(views);
}

// Returns null for an unknown view, and for index 0 as well while the table is empty. The pointer
// must not be kept across a call that may add a view.
RuvViewRep *view_table_find(int ws, int index)
{
    if (views.empty())
        return nullptr;
    // View 0 is the default for every workstation, so ws is not looked at.
    if (index == 0)
        return &views[0];
    for (RuvViewRep &v : views)
        if (v.ws == ws && v.index == index)
            return &v;
    return nullptr;
}

namespace {

// Changes the view if the workstation already has it, else adds it. Returns 0 when stored and 1
// when refused.
int store_view(const char *fn, int ws, int index, const float orientation[16],
               const float left[16], const float right[16], const float clip[6], int xy_clip,
               int back_clip, int front_clip)
{
    if (!ruv_need_open(fn))
        return 1;
    // The default view is shared, so no workstation may redefine it.
    if (index == 0)
        return 1;
    RuvViewRep *v = view_table_find(ws, index);
    if (!v) {
        // Room is asked for in small steps before the push. The push may then move the table,
        // which is why v is taken from back() afterwards.
        if (views.size() == views.capacity())
            views.reserve(views.size() + VIEW_TABLE_STEP);
        views.push_back(RuvViewRep());
        v = &views.back();
        v->ws = ws;
        v->index = index;
    }
    // The sizes come from the fields, because an array parameter is only a pointer and its sizeof
    // would be that of the pointer.
    std::memcpy(v->orientation, orientation, sizeof v->orientation);
    std::memcpy(v->mapping, left, sizeof v->mapping);
    std::memcpy(v->mapping_right, right, sizeof v->mapping_right);
    std::memcpy(v->clip, clip, sizeof v->clip);
    v->xy_clip = xy_clip;
    v->back_clip = back_clip;
    v->front_clip = front_clip;
    return 0;
}

}  // namespace

int PSetViewRep3(int ws, int index, const float orientation[16], const float mapping[16],
                 const float clip[6], int xy_clip, int back_clip, int front_clip)
{
    // One mapping serves both eyes, so a mono view shows the same picture in both passes of a
    // stereo workstation.
    return store_view("PSetViewRep3", ws, index, orientation, mapping, mapping, clip, xy_clip,
                      back_clip, front_clip);
}

int PSetStereoViewRep3(int ws, int index, const float orientation[16], const float left[16],
                       const float right[16], const float clip[6], int xy_clip, int back_clip,
                       int front_clip)
{
    return store_view("PSetStereoViewRep3", ws, index, orientation, left, right, clip, xy_clip,
                      back_clip, front_clip);
}

void PInquireViewRep3(int ws, int index, int, int *error, int *update_state,
                      float orientation[16], float mapping[16], float clip[6], int *xy_clip,
                      int *back_clip, int *front_clip)
{
    // On an error only the error number is written. Any output pointer may be null, and of a
    // stereo view only the left mapping is returned.
    if (!ruv_need_open("PInquireViewRep3")) {
        set_error(error, RUV_ERR_NOT_OPEN);
        return;
    }
    const RuvViewRep *v = view_table_find(ws, index);
    if (!v) {
        set_error(error, RUV_ERR_VIEW_UNDEFINED);
        return;
    }
    set_error(error, 0);
    if (update_state) *update_state = 0;
    if (orientation) std::memcpy(orientation, v->orientation, sizeof v->orientation);
    if (mapping) std::memcpy(mapping, v->mapping, sizeof v->mapping);
    if (clip) std::memcpy(clip, v->clip, sizeof v->clip);
    if (xy_clip) *xy_clip = v->xy_clip;
    if (back_clip) *back_clip = v->back_clip;
    if (front_clip) *front_clip = v->front_clip;
}

int PSetViewRepresentaton(int ws, int index, const float orientation[9], const float mapping[8],
                          const float clip[4], int xy_clip)
{
    /* The 3x3 orientation becomes a 4x4 matrix the way the 2-D global
     * transform does; the window and viewport become the parallel mapping
     * with z kept in 0..1. */
    float o[16] = {orientation[0], orientation[1], 0, orientation[2],
                   orientation[3], orientation[4], 0, orientation[5],
                   0, 0, 1, 0,
                   orientation[6], orientation[7], 0, orientation[8]};
    // Undoes the packing of PEvalViewMappingMatrix: window in elements 0 to 3, viewport in 4 to 7.
    const float viewport[6] = {mapping[4], mapping[5], mapping[6], mapping[7], 0, 1};
    float m[16];
    identity(m);
    // An empty or reversed window would make parallel_mapping divide by zero or mirror the
    // picture, so such a view keeps the identity mapping.
    if (mapping[1] > mapping[0] && mapping[3] > mapping[2]) {
        double a[16];
        // Planes 0 and 1 with a viewport depth of 0..1 give k = 1 and no shift, which leaves z as
        // it is.
        parallel_mapping(mapping, viewport, 0, 1, a);
        for (int i = 0; i < 16; i++)
            m[i] = static_cast<float>(a[i]);
    }
    const float c[6] = {clip[0], clip[1], clip[2], clip[3], 0, 1};
    // Clipping at the back and front planes is off for a 2-D view.
    return store_view("PSetViewRepresentaton", ws, index, o, m, m, c, xy_clip, 0, 0);
}

/* ---- Window points back to world coordinates ---- */

int ruv_invert_matrix(const double in[16], double out[16])
{
    /* Crout's LU decomposition with partial pivoting and implicit row
     * scaling, on the transpose of the input. */
    double a[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            a[r][c] = in[4 * c + r];
    int index[4];
    double scale[4];
    // Each row is weighed by its largest element, so that a row of big numbers is not picked as
    // pivot merely for its size. A row of zeros means the matrix has no inverse; out is not
    // written then.
    for (int r = 0; r < 4; r++) {
        double big = 0;
        for (int c = 0; c < 4; c++)
            big = std::fmax(big, std::fabs(a[r][c]));
        if (big == 0)
            return 1;
        scale[r] = 1.0 / big;
    }
    for (int j = 0; j < 4; j++) {
        // The elements above the diagonal belong to U; each needs the ones above it in its column,
        // hence the order of i.
        for (int i = 0; i < j; i++) {
            double sum = a[i][j];
            for (int k = 0; k < i; k++)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i < 4; i++) {
            double sum = a[i][j];
            for (int k = 0; k < j; k++)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            double dum = scale[i] * std::fabs(sum);
            // Keeps the row with the largest scaled candidate as pivot; on a tie the later row
            // wins.
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            // Whole rows are exchanged, including the factors of L already found. Row j is
            // finished with the search, so its scale only has to be handed to the row that took
            // its place.
            for (int k = 0; k < 4; k++)
                std::swap(a[imax][k], a[j][k]);
            scale[imax] = scale[j];
        }
        index[j] = imax;
        if (a[j][j] == 0)
            return 1;
        // L has ones on its diagonal, which are not stored; only the factors below it are.
        for (int i = j + 1; i < 4; i++)
            a[i][j] /= a[j][j];
    }
    /* Column by column: solve A^T x = e_c; x is column c of inv(A^T), which
     * is row c of the inverse in storage order. */
    for (int c = 0; c < 4; c++) {
        double b[4] = {0, 0, 0, 0};
        b[c] = 1;
        int ii = -1;
        // Forward substitution with L, undoing the row exchanges on the way. ii is the first row
        // with a non-zero value, so the sums skip the leading zeros of the unit vector.
        for (int i = 0; i < 4; i++) {
            int ip = index[i];
            double sum = b[ip];
            b[ip] = b[i];
            if (ii >= 0)
                for (int k = ii; k < i; k++)
                    sum -= a[i][k] * b[k];
            else if (sum != 0)
                ii = i;
            b[i] = sum;
        }
        // Back substitution with U, from the last row up; the pivots were checked above, so no
        // division here is by zero.
        for (int i = 3; i >= 0; i--) {
            double sum = b[i];
            for (int k = i + 1; k < 4; k++)
                sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
        for (int r = 0; r < 4; r++)
            out[4 * c + r] = b[r];
    }
    return 0;
}

namespace {

/* The fraction x / (n - 1), 0 for a window one pixel wide. */
double fraction(int x, int n)
{
    return n > 1 ? static_cast<double>(x) / (n - 1) : 0.0;
}

/* Clip limits are fractions of the window; ones far outside it (a view
 * made from huge or non-finite numbers) are kept to this many windows, so
 * that no pixel position below overflows an int. */
const float CLIP_FRACTION_LIMIT = 16.0f;

/* trunc(n x f) with the product in single precision; a NaN counts as 0. */
int scaled(int n, float f)
{
    // Only a NaN differs from itself. It must go before the conversion, since turning a NaN into
    // an int is undefined.
    if (!(f == f))
        f = 0.0f;
    f = std::max(-CLIP_FRACTION_LIMIT, std::min(CLIP_FRACTION_LIMIT, f));
    return static_cast<int>(static_cast<float>(n) * f);
}

}  // namespace

void ruv_view_viewport(int w, int h, const float clip[4], int square, int box[4])
{
    // Limits are turned into the positions of the first and last pixel, so 1 maps to w - 1. In a
    // window 100 wide, 0..1 gives 0 and 99, and the box below gets a width of 99 - 0 + 1 = 100.
    int x0 = scaled(w - 1, clip[0]), x1 = scaled(w - 1, clip[1]);
    int y0 = scaled(h - 1, clip[2]), y1 = scaled(h - 1, clip[3]);
    // The view is fitted into the largest centred square, so that it is not stretched in an oblong
    // window.
    if (square && w != h) {
        int s = w < h ? w : h;
        // A clip area starting in the corner is made square by its shorter side. In a 200 x 100
        // window with full limits, side is 99, x runs from 50 to 149, and the box is 50, 0, 100,
        // 100.
        if (x0 == 0 && y0 == 0) {
            int side = x1 < y1 ? x1 : y1;
            x0 = (w - s) / 2;
            y0 = (h - s) / 2;
            x1 = x0 + side;
            y1 = y0 + side;
        } else if (h < w) {
            // In a wide window only x has to be moved into the square. For 200 x 100 and limits of
            // 0.5..1 on both axes, x0 goes from 99 to 50 + 49 = 99 and x1 from 199 to 99 + 50 =
            // 149, while y stays at 49..99.
            double f0 = fraction(x0, w), f1 = fraction(x1, w);
            x0 = (w - h) / 2 + static_cast<int>(h * f0);
            x1 = x0 + static_cast<int>(h * (f1 - f0));
        } else {
            // The same for a tall window, with y moved and x kept.
            double f0 = fraction(y0, h), f1 = fraction(y1, h);
            y0 = (h - w) / 2 + static_cast<int>(w * f0);
            y1 = y0 + static_cast<int>(w * (f1 - f0));
        }
    }
    box[0] = x0;
    box[1] = y0;
    box[2] = x1 - x0 + 1;
    box[3] = y1 - y0 + 1;
}

// Runs the viewing steps backwards for a window point. x and y are fractions of the window and
// depth runs from 0 at the front to 1 at the back. On an error the three outputs are not written.
void PMapDeviceToWorld3(int ws, int view, double x, double y, double depth, int *error,
                        double *wx, double *wy, double *wz)
{
    set_error(error, 0);
    const RuvViewRep *v = view_table_find(ws, view);
    int w = 0, h = 0;
    if (!v || wsl_get_size(ws, &w, &h) != 0 || w < 1 || h < 1) {
        set_error(error, RUV_ERR_VIEW_UNDEFINED);
        return;
    }
    const float *clip = v->clip;
    int box[4];
    // The box is asked for in its square form, so the result fits only a picture drawn with that
    // form too.
    ruv_view_viewport(w, h, clip, 1, box);
    double cw = static_cast<double>(clip[1]) - clip[0], ch = static_cast<double>(clip[3]) - clip[2];
    if (cw == 0 || ch == 0) {
        set_error(error, RUV_ERR_VIEW_UNDEFINED);
        return;
    }
    // Stretches the clip area to -1..1 on x and y and turns z over: z 1 goes to -1 and z 0 to 1.
    // With limits of 0..1, x is mapped to 2x - 1.
    double o[16];
    identity(o);
    o[0] = 2 / cw;
    o[5] = 2 / ch;
    o[10] = -2;
    o[12] = -(static_cast<double>(clip[0]) + clip[1]) / cw;
    o[13] = -(static_cast<double>(clip[2]) + clip[3]) / ch;
    o[14] = 1;
    double orient[16], map[16], m[16], inv[16];
    for (int i = 0; i < 16; i++) {
        orient[i] = v->orientation[i];
        map[i] = v->mapping[i];
    }
    // The product follows the path of a point: orientation, mapping, then clip area. Its inverse
    // leads back to world coordinates in one step. For a stereo view this is the left mapping.
    multiply(orient, map, m);
    multiply(m, o, m);
    if (ruv_invert_matrix(m, inv) != 0) {
        set_error(error, RUV_ERR_VIEW_UNDEFINED);
        return;
    }
    // Pixels become -1..1 across the box, matching the range of o. In a window 100 wide with a box
    // from 0 to 100, x = 0.5 gives 2 * 50 / 100 - 1 = 0.
    double p[4] = {2 * (x * w - box[0]) / box[2] - 1, 2 * (y * h - box[1]) / box[3] - 1,
                   2 * depth - 1, 1};
    double r[4];
    for (int c = 0; c < 4; c++)
        r[c] = p[0] * inv[c] + p[1] * inv[4 + c] + p[2] * inv[8 + c] + p[3] * inv[12 + c];
    // A perspective view gives a w other than 1, so the result has to be divided by it; with w 0
    // there is no finite world point.
    if (r[3] == 0) {
        set_error(error, RUV_ERR_VIEW_UNDEFINED);
        return;
    }
    if (wx) *wx = r[0] / r[3];
    if (wy) *wy = r[1] / r[3];
    if (wz) *wz = r[2] / r[3];
}

/* ---- Counters ---- */

void ruv_counters_reset(void)
{
    primitive_lines = primitive_polys = 0;
}

void PResetPrimitiveCounts(void)
{
    ruv_counters_reset();
}

// Reading leaves the counts running; only a reset puts them back to 0. Either pointer may be null.
void PGetPrimitiveCounts(int *lines, int *polys)
{
    if (lines) *lines = primitive_lines;
    if (polys) *polys = primitive_polys;
}
