// Orthogonal slices: a plane perpendicular to one axis, at a zone centre,
// a coordinate or a percentage of the extents.  Rectilinear blocks stay
// rectilinear with one axis less; other blocks become ucd blocks of the cut
// polygons.  The remaining axes keep a right-handed order: a cut along x
// keeps (y, z), along y (z, x), along z (x, y).
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/zone_walk.h"
#include "engine/operators/meshops.h"
#include "engine/operators/op_util.h"
#include "engine/operators/slice.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_quad.h"

namespace {

// The kept axes and the slice axis, in their new order.
void axis_order(int axis, int *o)
{
    static const int order[3][3] = {{1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
    for (int k = 0; k < 3; k++)
        o[k] = order[axis][k];
}

// The plane of a 3-D array (dims, strides) at index lo along axis s, or
// the blend lo + t (hi - lo); over the axes o0, o1, o0 fastest.
template <typename T>
T *plane_of(const T *src, const int *dims, const int *stride, const int *o, int lo, int hi, float t)
{
    int d0 = dims[o[0]], d1 = dims[o[1]];
    T *out = static_cast<T *>(std::malloc(sizeof(T) * (d0 * d1 > 0 ? d0 * d1 : 1)));
    if (!out)
        throw std::bad_alloc();
    for (int b = 0; b < d1; b++)
        for (int a = 0; a < d0; a++) {
            long base = static_cast<long>(a) * stride[o[0]] + static_cast<long>(b) * stride[o[1]];
            T v = src[base + static_cast<long>(lo) * stride[o[2]]];
            if (t != 0) {
                T w = src[base + static_cast<long>(hi) * stride[o[2]]];
                v = static_cast<T>(v + t * (w - v));
            }
            out[a + b * d0] = v;
        }
    return out;
}

void set_2d(int *dims, int *stride, int d0, int d1)
{
    dims[0] = d0;
    dims[1] = d1;
    dims[2] = 1;
    stride[0] = 1;
    stride[1] = d0;
    stride[2] = d0 * d1;
}

// Labels and units follow the new axis order; the one left over is freed.
void reorder_texts(char **t, const int *o)
{
    char *old[3] = {t[0], t[1], t[2]};
    t[0] = old[o[0]];
    t[1] = old[o[1]];
    t[2] = nullptr;
    std::free(old[o[2]]);
}

// The last index whose coordinate is <= x (-1 when none), and the first
// whose coordinate is >= x (n when none), of a rising array c(0..n-1).
template <typename C>
int last_at_or_below(C c, int n, double x)
{
    int k = 0;
    while (k < n && c(k) <= x)
        k++;
    return k - 1;
}

template <typename C>
int first_at_or_above(C c, int n, double x)
{
    int k = 0;
    while (k < n && c(k) < x)
        k++;
    return k;
}

// Where a plane at p crosses an axis of n nodes: lo the node at or below
// p and hi the one at or above it, nearest along the axis, and the zone
// whose values the plane takes: the zone above p, or the topmost one when
// p is the topmost node (all three -1 when the plane misses the axis).  A
// falling axis is searched as the rising axis it is read backwards, so
// that its plane is the rising one's.
struct AxisCut {
    int lo, hi, zone;
};

AxisCut axis_cut(const float *c, int n, double p)
{
    const bool falling = n > 1 && c[n - 1] < c[0];
    auto rising = [&](int k) { return static_cast<double>(c[falling ? n - 1 - k : k]); };
    const int lo = last_at_or_below(rising, n, p), hi = first_at_or_above(rising, n, p);
    if (lo < 0 || hi >= n)
        return {-1, -1, -1};
    const int zone = std::max(std::min(lo, n - 2), 0);
    if (!falling)
        return {lo, hi, zone};
    return {n - 1 - lo, n - 1 - hi, std::max(n - 2 - zone, 0)};
}

// A kept axis's coordinates from the plane's origin along it, in a new
// array (the block's may be shared).
void *shifted_axis(void *coords, int n, double origin)
{
    if (origin == 0 || !coords)
        return coords;
    const float *c = static_cast<const float *>(coords);
    float *out = static_cast<float *>(std::malloc(sizeof(float) * (n > 0 ? n : 1)));
    if (!out)
        throw std::bad_alloc();
    for (int i = 0; i < n; i++)
        out[i] = static_cast<float>(c[i] - origin);
    mwd_release_values(coords);
    return out;
}

// origin: the plane's origin; the kept axes' coordinates become those
// from it.
int rect_block(QMD *q, const double *origin, int axis, double p)
{
    DBquadmesh *m = q->mesh;
    int o[3];
    axis_order(axis, o);
    int s = o[2];
    const float *c = static_cast<const float *>(m->coords[s]);
    const AxisCut at = axis_cut(c, m->dims[s], p);
    const int lo = at.lo, hi = at.hi;
    // A plane through the block's ghost layers alone misses its real
    // zones: what it would cut there belongs to another block, or to none.
    const int first = std::max(m->min_index[s], 0), last = std::min(m->max_index[s], m->dims[s] - 1);
    const bool real_miss = first < last && (p < std::min(c[first], c[last]) || p > std::max(c[first], c[last]));
    if (lo < 0 || real_miss) {
        QMD_Free(q);
        return -2;
    }
    float t = lo == hi ? 0.0f : static_cast<float>((p - c[lo]) / (double(c[hi]) - c[lo]));
    int zone_layer = at.zone;
    // The layer of real zones the plane lies in, at the real nodes' ends too.
    if (first < last)
        zone_layer = std::min(std::max(zone_layer, first), last - 1);
    if (zone_layer < 0)
        zone_layer = 0;
    for (int v = 0; v < q->nvars; v++) {
        DBquadvar *var = q->vars[v];
        bool zonal = var->align[0] != 0;
        for (int k = 0; k < var->nvals; k++) {
            float *old = static_cast<float *>(var->vals[k]);
            var->vals[k] = zonal ? plane_of(old, var->dims, var->stride, o, zone_layer, zone_layer, 0.0f)
                                 : plane_of(old, var->dims, var->stride, o, lo, hi, t);
            mwd_release_values(old);
        }
        int d0 = var->dims[o[0]], d1 = var->dims[o[1]];
        int mn[2] = {var->min_index[o[0]], var->min_index[o[1]]}, mx[2] = {var->max_index[o[0]], var->max_index[o[1]]};
        float al[2] = {var->align[o[0]], var->align[o[1]]};
        set_2d(var->dims, var->stride, d0, d1);
        var->ndims = 2;
        var->nels = d0 * d1;
        var->major_order = 0;
        for (int k = 0; k < 2; k++) {
            var->min_index[k] = mn[k];
            var->max_index[k] = mx[k];
            var->align[k] = al[k];
        }
        var->min_index[2] = var->max_index[2] = 0;
    }
    if (DBmaterial *mat = q->mat) {
        if (mat->ndims == 3 && mat->matlist) {
            int *old = mat->matlist;
            mat->matlist = plane_of(old, mat->dims, mat->stride, o, zone_layer, zone_layer, 0.0f);
            mwd_release_values(old);
            set_2d(mat->dims, mat->stride, mat->dims[o[0]], mat->dims[o[1]]);
            mat->ndims = 2;
            mat->major_order = 0;
        }
        mwd_release_values(mat->mix_zone);
        mat->mix_zone = nullptr;
        DBmatspecies *sp = q->matspecies;
        if (sp && sp->ndims == 3 && sp->speclist) {
            int *old = sp->speclist;
            sp->speclist = plane_of(old, sp->dims, sp->stride, o, zone_layer, zone_layer, 0.0f);
            mwd_release_values(old);
            set_2d(sp->dims, sp->stride, sp->dims[o[0]], sp->dims[o[1]]);
            sp->ndims = 2;
            sp->major_order = 0;
        }
    }
    void *coords[3] = {shifted_axis(m->coords[o[0]], m->dims[o[0]], origin[o[0]]),
                       shifted_axis(m->coords[o[1]], m->dims[o[1]], origin[o[1]]), nullptr};
    mwd_release_values(m->coords[s]);
    int dims[3] = {m->dims[o[0]], m->dims[o[1]], 1};
    int mn[3] = {m->min_index[o[0]], m->min_index[o[1]], 0}, mx[3] = {m->max_index[o[0]], m->max_index[o[1]], 0};
    float emin[3] = {static_cast<float>(m->min_extents[o[0]] - origin[o[0]]),
                     static_cast<float>(m->min_extents[o[1]] - origin[o[1]]), 0};
    float emax[3] = {static_cast<float>(m->max_extents[o[0]] - origin[o[0]]),
                     static_cast<float>(m->max_extents[o[1]] - origin[o[1]]), 0};
    for (int k = 0; k < 3; k++) {
        m->coords[k] = coords[k];
        m->dims[k] = dims[k];
        m->min_index[k] = mn[k];
        m->max_index[k] = mx[k];
        m->min_extents[k] = emin[k];
        m->max_extents[k] = emax[k];
    }
    m->ndims = m->nspace = 2;
    m->nnodes = dims[0] * dims[1];
    m->major_order = 0;
    calc_strides(m->stride, m->dims, 2, 0);
    reorder_texts(m->labels, o);
    reorder_texts(m->units, o);
    return 0;
}

void finish_ucd(UMD *u, const float *box_min, const float *box_max, const double *origin, int axis)
{
    int o[3];
    axis_order(axis, o);
    for (int k = 0; k < 2; k++) {
        u->mesh->min_extents[k] = static_cast<float>(box_min[o[k]] - origin[o[k]]);
        u->mesh->max_extents[k] = static_cast<float>(box_max[o[k]] - origin[o[k]]);
    }
    reorder_texts(u->mesh->labels, o);
    reorder_texts(u->mesh->units, o);
}

enum ZoneCode { kFound = 0, kGroups = 1, kCurvIndex = 2, kUcdBlock = 3, kRange = 4, kUcdIjk = 5, kMissing = -2 };

// The centre along the slice axis of the zone the request names.
int zone_coord(const MWD *mwd, const OrthoSliceRequest *r, double *out)
{
    bool ijk = r->range != 0;
    int idx[3] = {r->beg, r->end, r->skip};
    int index = r->index;
    const QMD *qb = nullptr;
    const UMD *ub = nullptr;
    if (r->block < 0) {
        if (mwd->nqmesh == 1 && mwd->numesh == 0) {
            qb = mwd->qmd[0];
            index -= qb->mesh->origin;
            for (int &v : idx)
                v -= qb->mesh->origin;
        } else if (mwd->numesh == 1 && mwd->nqmesh == 0) {
            ub = mwd->umd[0];
            index -= ub->mesh->origin;
        } else {
            if (r->group < 0 && mwd->ngroups > 1)
                return kGroups;
            for (int n = 0; n < mwd->nqmesh && !qb; n++) {
                const DBquadmesh *m = mwd->qmd[n]->mesh;
                if (mwd->ngroups > 1 && m->group_no != r->group)
                    continue;
                if (!ijk) {
                    if (m->coordtype != DB_COLLINEAR)
                        return kCurvIndex;
                    int l = r->index - m->base_index[r->axis];
                    if (l >= 0 && l < m->max_index[r->axis] - m->min_index[r->axis]) {
                        qb = mwd->qmd[n];
                        index = l + m->min_index[r->axis];
                    }
                } else {
                    int l[3];
                    bool in = true;
                    for (int k = 0; k < 3; k++) {
                        l[k] = idx[k] - m->base_index[k];
                        in = in && l[k] >= 0 && l[k] < m->max_index[k] - m->min_index[k];
                    }
                    if (in) {
                        qb = mwd->qmd[n];
                        for (int k = 0; k < 3; k++)
                            idx[k] = l[k] + m->min_index[k];
                    }
                }
            }
            if (!qb) {
                for (int n = 0; n < mwd->numesh; n++)
                    if (mwd->ngroups <= 1 || mwd->umd[n]->mesh->group_no == r->group)
                        return kUcdBlock;
                return kMissing;
            }
        }
    } else {
        for (int n = 0; n < mwd->nqmesh && !qb; n++)
            if (mwd->qmd[n]->mesh->block_no == r->block) {
                qb = mwd->qmd[n];
                index -= qb->mesh->origin;
                for (int &v : idx)
                    v -= qb->mesh->origin;
            }
        for (int n = 0; n < mwd->numesh && !qb && !ub; n++)
            if (mwd->umd[n]->mesh->block_no == r->block) {
                ub = mwd->umd[n];
                index -= ub->mesh->origin;
            }
        if (!qb && !ub)
            return kMissing;
    }
    const int a = r->axis;
    if (ub) {
        if (ijk)
            return kUcdIjk;
        const DBucdmesh *m = ub->mesh;
        const DBzonelist *zl = m->zones;
        if (!zl || index < 0 || index >= zl->nzones)
            return kRange;
        // The zone's centre: the mean of its (a polyhedron's distinct) nodes.
        ZoneWalk walk(zl);
        for (ZoneGroup g; walk.next(&g);) {
            if (index >= g.first_zone + g.count)
                continue;
            ZoneNodes zones(zl->nodelist, g);
            const int *nodes;
            int n = 0;
            for (long z = g.first_zone; z <= index; z++)
                zones.next(&nodes, &n);
            if (n < 1)
                return kRange;
            double sum = 0;
            const float *x = static_cast<const float *>(m->coords[a]);
            for (int v = 0; v < n; v++) {
                if (nodes[v] < 0 || nodes[v] >= m->nnodes)
                    return kRange;
                sum += x[nodes[v]];
            }
            *out = sum / n;
            return kFound;
        }
        return kRange;
    }
    const DBquadmesh *m = qb->mesh;
    if (m->coordtype == DB_COLLINEAR) {
        int i = ijk ? idx[a] : index;
        if (i < m->min_index[a] || i >= m->max_index[a])
            return kRange;
        const float *c = static_cast<const float *>(m->coords[a]);
        *out = (double(c[i]) + c[i + 1]) * 0.5;
        return kFound;
    }
    int nx = m->dims[0], ny = m->dims[1], nz = m->dims[2];
    int i, j, k;
    if (ijk) {
        i = idx[0];
        j = idx[1];
        k = idx[2];
    } else {
        if (nx < 2 || ny < 2)
            return kRange;
        k = index / ((nx - 1) * (ny - 1));
        int rest = index % ((nx - 1) * (ny - 1));
        j = rest / (nx - 1);
        i = rest % (nx - 1);
    }
    int at[3] = {i, j, k};
    for (int q = 0; q < 3; q++)
        if (at[q] < m->min_index[q] || at[q] >= m->max_index[q])
            return kRange;
    long n0 = i + static_cast<long>(j) * nx + static_cast<long>(k) * nx * ny;
    long n1 = (i + 1) + static_cast<long>(j + 1) * nx + static_cast<long>(k + 1) * nx * ny;
    if (n0 < 0 || n1 >= static_cast<long>(nx) * ny * nz)
        return kRange;
    const float *x = static_cast<const float *>(m->coords[a]);
    *out = (double(x[n0]) + x[n1]) * 0.5;
    return kFound;
}

const char *zone_message(int code)
{
    switch (code) {
    case kGroups: return "(OrthogonalSlice) -- Must specify either a block or group number for a mesh with multiple blocks and groups.";
    case kCurvIndex: return "(OrthogonalSlice) -- Must specify an i,j,k index within a group containing curvilinear (non-collinear) meshes.";
    case kUcdBlock: return "(OrthogonalSlice) -- Must specify a block number in a multiblock unstructured mesh.";
    case kRange: return "(OrthogonalSlice) -- Zone index out of range.";
    case kUcdIjk: return "(OrthogonalSlice) -- Cannot use an i,j,k index on an unstructured mesh.";
    default: return "(OrthogonalSlice) -- Zone was not found.";
    }
}

// Keeps the two in-plane components of a 3-component first variable.
template <typename Block>
void drop_component(Block *b, const int *o)
{
    if (b->nvars < 1 || b->vars[0]->nvals != 3)
        return;
    auto *var = b->vars[0];
    void *keep[2] = {var->vals[o[0]], var->vals[o[1]]};
    mwd_release_values(var->vals[o[2]]);
    var->vals[0] = keep[0];
    var->vals[1] = keep[1];
    var->vals[2] = nullptr;
    var->nvals = 2;
}

// Data lying farther from 0 than this many times its size along an axis
// is cut relative to a plane origin near it: floats of the coordinates
// themselves would keep less than about a ten-thousandth of its size.
constexpr double FAR_FROM_ORIGIN = 1000;

// The plane's origin along an axis whose data spans lo..hi: 0 unless the
// data lies far from 0; then the multiple of a round unit (a power of ten,
// at least ten times the data's size) nearest to the data's middle, so
// that the slice's coordinates, those from it, are small.  The window adds
// it back to every 2-D number it shows or takes: users see the world's.
double plane_origin(double lo, double hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo || (lo <= 0 && hi >= 0))
        return 0;
    const double size = hi - lo;
    if (std::min(std::fabs(lo), std::fabs(hi)) <= FAR_FROM_ORIGIN * size)
        return 0;
    double unit = 1;
    while (unit < 10 * size)
        unit *= 10;
    while (unit / 10 >= 10 * size && unit > 1e-30)
        unit /= 10;
    return std::round((lo + hi) / 2 / unit) * unit;
}

}  // namespace

int OrthogonalSlice(MWD *mwd, const OrthoSliceRequest *r)
{
    if (!mwd || !r)
        return -1;
    if (mwd->ndims != 3) {
        ErrorMsg("(OrthogonalSlice) -- The mesh dimension must 3.");
        return -1;
    }
    const int a = r->axis;
    int o[3];
    axis_order(a, o);
    int n = first_var_components(mwd);
    if (n != 0 && n != 1 && n != 3) {
        ErrorMsg("(OrthogonalSlice) -- Vector must have 3 components.");
        return -1;
    }
    save_var_range(mwd, n);
    if (n == 3) {
        for (int b = 0; b < mwd->nqmesh; b++)
            drop_component(mwd->qmd[b], o);
        for (int b = 0; b < mwd->numesh; b++)
            drop_component(mwd->umd[b], o);
    }
    // The plane's origin: its place p along the slice axis, and along the
    // kept axes 0, or a round number near data far from 0 (plane_origin);
    // the slice's coordinates are those from it, and the sliced data keeps
    // it (MWD::origin2d): a window draws each plot from its own origin.
    // p is a float from the origin along the slice axis, as near the
    // origin it is a float.
    double origin[3];
    for (int k = 0; k < 3; k++)
        origin[k] = plane_origin(mwd->min_extents[k], mwd->max_extents[k]);
    double v;
    if (r->kind == 0) {
        int code = zone_coord(mwd, r, &v);
        if (code != kFound) {
            ErrorMsg(zone_message(code));
            return -1;
        }
    } else {
        double lo = mwd->min_extents[a], hi = mwd->max_extents[a];
        double eps = (hi - lo) / 1e10;
        if (r->kind == 2) {
            if (!(r->percent >= 0 && r->percent <= 100)) {
                ErrorMsg("(OrthogonalSlice) -- Percent out of range.");
                return -1;
            }
            v = lo + (r->percent / 100.0) * (hi - lo);
        } else {
            v = r->coord;
        }
        double t = std::min(v, hi - 2 * eps);
        v = t < lo ? lo + eps : t + eps;
    }
    const double p = origin[a] + static_cast<float>(v - origin[a]);
    origin[a] = p;
    // The plane frame: X along the first kept axis, Y along the second, Z
    // along the slice axis; its points R and U one unit from the origin.
    SliceFrame frame;
    for (int k = 0; k < 3; k++) {
        frame.origin[k] = origin[k];
        frame.x[k] = k == o[0];
        frame.y[k] = k == o[1];
        frame.z[k] = k == a;
    }
    frame.width = frame.height = 1;
    float box_min[3], box_max[3];
    for (int k = 0; k < 3; k++) {
        box_min[k] = mwd->min_extents[k];
        box_max[k] = mwd->max_extents[k];
    }
    box_min[a] = box_max[a] = static_cast<float>(p);

    std::vector<QMD *> quads;
    std::vector<UMD *> ucds;
    auto keep = [&](UMD *u) {
        if (!u->mesh || u->mesh->nnodes <= 0 || !u->mesh->zones || u->mesh->zones->nzones <= 0) {
            UMD_Free(u);
            return;
        }
        finish_ucd(u, box_min, box_max, origin, a);
        ucds.push_back(u);
    };
    // The curvilinear and ucd blocks are cut together, so that a face on a
    // seam between blocks is given once (rectilinear ones by rect_block);
    // what is not kept by the end is freed.
    std::vector<UMD *> cut = ArbSliceBlocksFrame(mwd, 2, &frame, true);
    struct FreeLeft {
        std::vector<UMD *> &left;
        ~FreeLeft()
        {
            for (UMD *u : left)
                UMD_Free(u);
        }
    } free_left{cut};
    for (int b = 0; b < mwd->nqmesh; b++) {
        QMD *q = mwd->qmd[b];
        if (q->mesh->coordtype == DB_COLLINEAR) {
            if (rect_block(q, origin, a, p) == 0)
                quads.push_back(q);
        } else {
            keep(std::exchange(cut[b], nullptr));
            QMD_Free(q);
        }
    }
    for (int b = 0; b < mwd->numesh; b++) {
        keep(std::exchange(cut[mwd->nqmesh + b], nullptr));
        UMD_Free(mwd->umd[b]);
    }
    const double origin2d[2] = {origin[o[0]], origin[o[1]]};
    const bool far = origin2d[0] != 0 || origin2d[1] != 0;
    StoreSliceFrame(&frame, far ? origin2d : nullptr);
    std::free(mwd->qmd);
    std::free(mwd->umd);
    mwd->qmd = quads.empty() ? nullptr : dup_array(quads);
    mwd->nqmesh = static_cast<int>(quads.size());
    mwd->umd = ucds.empty() ? nullptr : dup_array(ucds);
    mwd->numesh = static_cast<int>(ucds.size());
    MWD_CalcExtents(mwd);
    mwd->nspace--;
    mwd->ndims--;
    mwd->origin2d[0] = far ? origin2d[0] : 0;
    mwd->origin2d[1] = far ? origin2d[1] : 0;
    mwd->origin2d_set = far ? 1 : 0;
    return 0;
}
