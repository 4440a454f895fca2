// Reflection of rectilinear quad blocks about planes at the extents of the
// MWD: each block keeps its data and gains its mirror image.  Axes are
// reflected one after the other, which gives the same layout as reflecting
// them together.  A block that touches the plane grows across it; a block
// that lies off the plane (possible in multi-block data, where the plane is
// the extent of all blocks) gets a separate mirrored block, so that no zone
// ever spans the gap between a block and its image.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/operators/meshops.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_quad.h"

namespace {

// Where each new index along the reflected axis takes its value from.
struct AxisMap {
    std::vector<int> from;       // old index
    std::vector<char> mirrored;  // 1 on the mirror image
};

// Rebuilds a 1-3 D array (dims and strides as given) with axis `axis`
// re-indexed by the map; component `negate` values on the mirror change
// sign.  The new array is stored first index fastest.
template <typename T>
T *remap(const T *old, int ndims, const int *dims, const int *stride, int axis, const AxisMap &map,
         bool negate, int *new_dims, int *new_stride)
{
    int od[3] = {1, 1, 1}, os[3] = {0, 0, 0};
    for (int i = 0; i < ndims && i < 3; i++) {
        od[i] = dims[i];
        os[i] = stride[i];
    }
    int nd[3] = {od[0], od[1], od[2]};
    nd[axis] = static_cast<int>(map.from.size());
    long count = static_cast<long>(nd[0]) * nd[1] * nd[2];
    T *out = static_cast<T *>(std::calloc(count > 0 ? count : 1, sizeof(T)));
    if (!out)
        throw std::bad_alloc();
    long n = 0;
    int idx[3];
    for (idx[2] = 0; idx[2] < nd[2]; idx[2]++)
        for (idx[1] = 0; idx[1] < nd[1]; idx[1]++)
            for (idx[0] = 0; idx[0] < nd[0]; idx[0]++, n++) {
                int src[3] = {idx[0], idx[1], idx[2]};
                src[axis] = map.from[idx[axis]];
                T v = old[static_cast<long>(src[0]) * os[0] + static_cast<long>(src[1]) * os[1] +
                          static_cast<long>(src[2]) * os[2]];
                out[n] = negate && map.mirrored[idx[axis]] ? -v : v;
            }
    for (int i = 0; i < ndims && i < 3; i++)
        new_dims[i] = nd[i];
    new_stride[0] = 1;
    new_stride[1] = ndims > 1 ? nd[0] : 0;
    new_stride[2] = ndims > 2 ? nd[0] * nd[1] : 0;
    return out;
}

// Re-indexes a material's or species' zone list along the axis.
void remap_zone_list(int **list, int ndims, int *dims, int *stride, int *major_order, int axis,
                     const AxisMap &zones)
{
    if (axis >= ndims || !*list)
        return;
    int nd[3] = {dims[0], dims[1], dims[2]}, ns[3];
    int *old = *list;
    *list = remap(old, ndims, dims, stride, axis, zones, false, nd, ns);
    mwd_release_values(old);
    for (int i = 0; i < 3; i++) {
        dims[i] = i < ndims ? nd[i] : dims[i];
        stride[i] = ns[i];
    }
    *major_order = 0;
}

// Applies the node and zone maps of one axis to every array of the block.
// coords: the new coordinate array of the axis (taken over).
void apply_maps(QMD *q, int axis, float *coords, const AxisMap &nodes, const AxisMap &zones)
{
    DBquadmesh *m = q->mesh;
    int old_nodes = m->dims[axis];
    mwd_release_values(m->coords[axis]);
    m->coords[axis] = coords;
    m->dims[axis] = static_cast<int>(nodes.from.size());
    m->major_order = 0;
    calc_strides(m->stride, m->dims, m->ndims, 0);
    m->nnodes = 1;
    for (int i = 0; i < m->ndims && i < 3; i++)
        m->nnodes *= m->dims[i];

    for (int v = 0; v < q->nvars; v++) {
        DBquadvar *var = q->vars[v];
        if (axis >= var->ndims)
            continue;
        bool zonal = old_nodes == var->dims[axis] + 1;
        const AxisMap &map = zonal ? zones : nodes;
        int nd[3] = {var->dims[0], var->dims[1], var->dims[2]}, ns[3];
        for (int c = 0; c < var->nvals; c++) {
            float *old = static_cast<float *>(var->vals[c]);
            var->vals[c] = remap(old, var->ndims, var->dims, var->stride, axis, map,
                                 var->nvals != 1 && c == axis, nd, ns);
            mwd_release_values(old);
        }
        if (var->nvals > 0) {
            var->dims[axis] = nd[axis];
            for (int i = 0; i < 3; i++)
                var->stride[i] = ns[i];
        }
        var->major_order = 0;
        var->nels = 1;
        for (int i = 0; i < var->ndims && i < 3; i++)
            var->nels *= var->dims[i];
        var->min_index[axis] = m->min_index[axis];
        var->max_index[axis] = m->max_index[axis] - (zonal ? 1 : 0);
    }

    // Zone lists: mixed zones of the image point to the same mixed
    // entries as their originals.
    if (DBmaterial *mat = q->mat) {
        remap_zone_list(&mat->matlist, mat->ndims, mat->dims, mat->stride, &mat->major_order, axis, zones);
        mwd_release_values(mat->mix_zone);
        mat->mix_zone = nullptr;
        if (DBmatspecies *sp = q->matspecies)
            remap_zone_list(&sp->speclist, sp->ndims, sp->dims, sp->stride, &sp->major_order, axis, zones);
    }
}

// A new coordinate array, freed when what follows runs out of memory
// before a block takes it over.
using Floats = std::unique_ptr<float, void (*)(void *)>;
Floats new_floats(int n)
{
    float *x = static_cast<float *>(std::malloc(sizeof(float) * (n > 0 ? n : 1)));
    if (!x)
        throw std::bad_alloc();
    return Floats(x, std::free);
}

// A block of its own until it is handed on.
using OwnedBlock = std::unique_ptr<QMD, void (*)(QMD *)>;

float mirror(double plane, float x)
{
    return static_cast<float>(2.0 * plane - x);
}

// Cut index and coincidence of the plane p on rising coordinates.
void find_cut(const float *x, int n, float p, int *cut, int *coincident)
{
    float t = n > 1 ? static_cast<float>((x[n - 1] - x[0]) / (n - 1)) * 1.0e-4f : 0.0f;
    t = std::fabs(t);
    int c = 0;
    if (p > x[0])
        while (c < n && std::fabs(x[c] - p) > t && x[c] < p)
            c++;
    *cut = c;
    *coincident = c < n && std::fabs(x[c] - p) < t ? 1 : 0;
}

// A deep copy of a block.
QMD *copy_block(const QMD *src)
{
    // Freed whole when the copy runs out of memory on the way.
    std::unique_ptr<QMD, void (*)(QMD *)> q(QMD_New(), QMD_Free);
    q->mesh = mwd_new_array<DBquadmesh>(1);
    DBCopyQuadMesh(q->mesh, src->mesh);
    q->vars = mwd_new_array<DBquadvar *>(src->nvars > 0 ? src->nvars : 1);
    q->nvars = src->nvars;
    for (int v = 0; v < src->nvars; v++) {
        q->vars[v] = mwd_new_array<DBquadvar>(1);
        QV_Copy(q->vars[v], src->vars[v]);
    }
    if (src->mat)
        QMD_CopyMatSpecies(q.get(), src);
    return q.release();
}

// Reflects one block along one axis about the plane p (min_side: the
// plane is a minimum plane).  A block off the plane is left as it is and
// its image is returned as a new block; otherwise none.
QMD *reflect_axis(QMD *q, int axis, bool min_side, float plane)
{
    DBquadmesh *m = q->mesh;
    int n = m->dims[axis];
    const float *x = static_cast<const float *>(m->coords[axis]);
    if (n < 1 || !x)
        return nullptr;
    int c, f;
    find_cut(x, n, plane, &c, &f);
    int nz = n - 1;
    AxisMap nodes, zones;
    bool off = !f && (min_side ? c == 0 : c == n);
    if (!f && (min_side ? c >= n : c == 0))
        return nullptr;   // the block lies beyond the plane: nothing to keep
    if (off) {
        OwnedBlock image(copy_block(q), QMD_Free);
        Floats y = new_floats(n);
        for (int k = 0; k < n; k++) {
            y.get()[k] = mirror(plane, x[n - 1 - k]);
            nodes.from.push_back(n - 1 - k);
            nodes.mirrored.push_back(1);
        }
        for (int k = 0; k < nz; k++) {
            zones.from.push_back(nz - 1 - k);
            zones.mirrored.push_back(1);
        }
        DBquadmesh *im = image->mesh;
        int lo = im->min_index[axis], hi = im->max_index[axis];
        im->min_index[axis] = n - 1 - hi;
        im->max_index[axis] = n - 1 - lo;
        float emin = im->min_extents[axis], emax = im->max_extents[axis];
        im->min_extents[axis] = mirror(plane, emax);
        im->max_extents[axis] = mirror(plane, emin);
        apply_maps(image.get(), axis, y.release(), nodes, zones);
        return image.release();
    }

    auto add = [](AxisMap &map, int from, int mirrored) {
        map.from.push_back(from);
        map.mirrored.push_back(static_cast<char>(mirrored));
    };
    Floats y(nullptr, std::free);
    if (min_side) {
        int total = 2 * (n - c) - f;
        y = new_floats(total);
        int q0 = 0;
        for (int k = n - 1; k >= c + f; k--, q0++) {
            y.get()[q0] = mirror(plane, x[k]);
            add(nodes, k, 1);
        }
        for (int k = c; k < n; k++, q0++) {
            y.get()[q0] = x[k];
            add(nodes, k, 0);
        }
        int kept = nz - c;
        for (int k = nz - 1; k >= c; k--)
            add(zones, k, 1);
        if (!f && kept >= 0)
            add(zones, c > 0 ? c - 1 : 0, 0);   // the zone holding the plane
        for (int k = c; k < nz; k++)
            add(zones, k, 0);
        int od = m->dims[axis], omax = m->max_index[axis];
        m->min_index[axis] = od - omax - 1;
        m->max_index[axis] = total - (od - omax);
        float emax = m->max_extents[axis];
        m->min_extents[axis] = mirror(plane, emax);
    } else {
        int total = 2 * c + f;
        y = new_floats(total);
        int q0 = 0;
        for (int k = 0; k < c + f; k++, q0++) {
            y.get()[q0] = x[k];
            add(nodes, k, 0);
        }
        for (int k = c - 1; k >= 0; k--, q0++) {
            y.get()[q0] = mirror(plane, x[k]);
            add(nodes, k, 1);
        }
        int kept = c + f - 1;   // zones 0..kept-1 lie below the plane
        for (int k = 0; k < kept; k++)
            add(zones, k, 0);
        if (!f && c > 0 && c - 1 < nz)
            add(zones, c - 1, 0);   // the zone holding the plane
        for (int k = kept - 1; k >= 0; k--)
            add(zones, k, 1);
        m->max_index[axis] = total - m->min_index[axis] - 1;
        float emin = m->min_extents[axis];
        m->max_extents[axis] = mirror(plane, emin);
    }
    apply_maps(q, axis, y.release(), nodes, zones);
    return nullptr;
}

}  // namespace

int FindCoordIndex(const float *values, int n, int mode, float x)
{
    if (mode == 2) {
        int k = 0;
        while (k < n && values[k] <= x)
            k++;
        return k - 1;
    }
    int k = 0;
    while (k < n && values[k] < x)
        k++;
    return k;
}

namespace {

// Images made so far, freed together when a later one runs out of memory.
struct Images {
    std::vector<QMD *> list;
    Images() = default;
    Images(const Images &) = delete;
    Images &operator=(const Images &) = delete;
    ~Images()
    {
        for (QMD *q : list)
            QMD_Free(q);
    }
    void add(OwnedBlock image)
    {
        list.push_back(image.get());
        image.release();
    }
};

// Reflects the block and adds the images of any part lying off a plane to
// `images`.
void reflect_block(QMD *qmd, const float *planes, const int *flags, Images &images)
{
    std::vector<QMD *> set = {qmd};
    int nspace = qmd->mesh->nspace < 3 ? qmd->mesh->nspace : 3;
    for (int axis = 0; axis < nspace; axis++) {
        bool lo = flags[2 * axis] == 1, hi = flags[2 * axis + 1] == 1;
        if (!lo && !hi)
            continue;
        float plane = lo ? planes[2 * axis] : planes[2 * axis + 1];
        std::size_t count = set.size();
        set.reserve(2 * count);
        for (std::size_t b = 0; b < count; b++)
            if (QMD *image = reflect_axis(set[b], axis, lo, plane)) {
                images.add(OwnedBlock(image, QMD_Free));
                set.push_back(image);
            }
    }
}

}  // namespace

int QR_Reflect(QMD *qmd, const float *planes, const int *flags)
{
    // A caller of the single-block form gets the block only; images of a
    // block off its plane need an MWD to live in, and are freed.
    Images images;
    reflect_block(qmd, planes, flags, images);
    return 0;
}

int Reflect(MWD *mwd, const float *planes, const int *flags)
{
    if (!mwd || !planes || !flags)
        return -1;
    // The data gain their mirror images in place: data kept between plots
    // is copied first.
    MWD_Unshare(mwd);
    int nspace = mwd->nspace < 3 ? mwd->nspace : 3, set = 0;
    for (int k = 0; k < 2 * nspace; k++)
        set += flags[k] == 1;
    if (set == 0)
        return 0;
    // Each block followed by its images; the images are the MWD's once it
    // holds them all.
    std::vector<QMD *> blocks;
    Images images;
    int error = 0;
    int n = 0;
    for (; n < mwd->nqmesh; n++) {
        QMD *q = mwd->qmd[n];
        if (q->mesh->coordtype != DB_COLLINEAR) {
            ErrorMsg("(Reflect) -- Not implemented for curvilinear meshes.");
            error = -1;
            break;
        }
        blocks.push_back(q);
        const std::size_t made = images.list.size();
        reflect_block(q, planes, flags, images);
        blocks.insert(blocks.end(), images.list.begin() + static_cast<long>(made), images.list.end());
    }
    for (; n < mwd->nqmesh; n++)
        blocks.push_back(mwd->qmd[n]);
    if (static_cast<int>(blocks.size()) != mwd->nqmesh) {
        QMD **list = static_cast<QMD **>(std::realloc(mwd->qmd, sizeof(QMD *) * blocks.size()));
        if (!list)
            throw std::bad_alloc();
        for (std::size_t b = 0; b < blocks.size(); b++)
            list[b] = blocks[b];
        mwd->qmd = list;
        mwd->nqmesh = static_cast<int>(blocks.size());
        images.list.clear();
    }
    if (error == 0 && mwd->numesh > 0) {
        ErrorMsg("(Reflect) -- Not yet implemented for ucd meshes.");
        error = -1;
    }
    if (error == 0)
        MWD_CalcExtents(mwd);
    return error;
}
