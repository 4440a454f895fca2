// Quad meshes and variables: strides and sizes, conformity and alignment,
// copies, storage order, extents, displacement, coordinate and constant
// variables.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/data/mwd.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"

namespace {

// Limits a dimension count to 0..3, the number of per-axis entries the loops in this code work
// with.
int axes(int ndims) { return ndims < 0 ? 0 : (ndims > 3 ? 3 : ndims); }

// Node counts per axis, 1 beyond ndims.
void node_counts(const int *dims, int ndims, int n[3])
{
    // Axes beyond ndims, and axes with a size of 0 or less, count as 1. Triple loops and index
    // formulas then work unchanged for 1-D and 2-D meshes: dims 4 x 3 gives 4, 3, 1.
    for (int d = 0; d < 3; d++)
        n[d] = d < axes(ndims) && dims[d] > 0 ? dims[d] : 1;
}

// Any nonzero alignment counts as zonal; exactly 0 means the values sit on the nodes.
bool is_zonal(float align) { return align != 0.0f; }

// The coordinate along an axis of every node of a rectilinear mesh, in node
// order (first index fastest), into out (nnodes values).
void rect_node_coords(const DBquadmesh *m, int axis, float *out)
{
    // coords[axis] holds one value per position along that axis, not one per node. If it is
    // missing, out is left as it was.
    const float *c = static_cast<const float *>(m->coords[axis]);
    if (!c)
        return;
    int n[3];
    node_counts(m->dims, m->ndims, n);
    // The running position at also stops the writing at nnodes, so out cannot overflow if nnodes
    // is smaller than the product of the dimensions.
    long at = 0;
    for (int k = 0; k < n[2]; k++)
        for (int j = 0; j < n[1]; j++)
            for (int i = 0; i < n[0] && at < m->nnodes; i++, at++)
                out[at] = c[axis == 0 ? i : (axis == 1 ? j : k)];
}

}  // namespace

// ---------------------------------------------------------------------------
// Strides and sizes

void calc_strides(int *strides, const int *dims, int ndims, int major_order)
{
    // Unused axes end up with stride 0, and so do all three when ndims is below 1.
    for (int d = 0; d < 3; d++)
        strides[d] = 0;
    int nd = axes(ndims);
    if (nd < 1)
        return;
    // Order 0 means the first index varies fastest, any other value the last. For dims 4, 3, 2 the
    // strides are 1, 4, 12 in the first case and 6, 2, 1 in the second.
    if (major_order == 0) {
        strides[0] = 1;
        for (int d = 1; d < nd; d++)
            strides[d] = strides[d - 1] * dims[d - 1];
    } else {
        strides[nd - 1] = 1;
        for (int d = nd - 2; d >= 0; d--)
            strides[d] = strides[d + 1] * dims[d + 1];
    }
}

void QM_SetStrides(DBquadmesh *mesh)
{
    if (mesh)
        calc_strides(mesh->stride, mesh->dims, mesh->ndims, mesh->major_order);
}

void QV_SetStrides(DBquadvar *var)
{
    if (var)
        calc_strides(var->stride, var->dims, var->ndims, var->major_order);
}

namespace {
void clamp_max_index(int *max_index, const int *dims, int ndims)
{
    // Only lowers an upper bound that points past the axis; it never raises one, so a smaller
    // selected range survives. An axis of size 0 gets -1, an empty range.
    for (int d = 0; d < axes(ndims); d++)
        if (max_index[d] > dims[d] - 1)
            max_index[d] = dims[d] - 1;
}
}  // namespace

// Brings the values derived from dims back in line: the node count, the upper index bounds and the
// strides. Call it after dims, ndims or major_order change; min_index is left alone.
void QM_UpdateSizes(DBquadmesh *mesh)
{
    if (!mesh)
        return;
    mesh->nnodes = static_cast<int>(mwd_product(mesh->dims, axes(mesh->ndims)));
    clamp_max_index(mesh->max_index, mesh->dims, mesh->ndims);
    QM_SetStrides(mesh);
}

// The counterpart for variables, which sets nels instead of nnodes. DBAlignQuadVar calls it after
// each cut, as QV_Realign does not adjust max_index.
void QV_UpdateSizes(DBquadvar *var)
{
    if (!var)
        return;
    var->nels = static_cast<int>(mwd_product(var->dims, axes(var->ndims)));
    clamp_max_index(var->max_index, var->dims, var->ndims);
    QV_SetStrides(var);
}

// ---------------------------------------------------------------------------
// Conformity and alignment

namespace {
// Two dimension triples that differ by more than 1 on some of nd axes.
bool dims_apart(const int *a, const int *b, int nd)
{
    // A difference of 1 is let through because zone data has one value fewer per axis than node
    // data on the same mesh. So 5 against 4 passes and 5 against 3 does not.
    for (int d = 0; d < axes(nd); d++)
        if (std::abs(a[d] - b[d]) > 1)
            return true;
    return false;
}
}  // namespace

int DBEquivQuadMesh(const DBquadmesh *a, const DBquadmesh *b, int centering)
{
    (void)centering;
    // Returns 0 for equivalent and -1 otherwise, the reverse of a truth value. Two missing meshes
    // count as equivalent, one missing mesh does not.
    if (!a && !b)
        return 0;
    if (!a || !b) {
        ErrorMsg("Quad meshes not equivalent because one is empty");
        return -1;
    }
    // The ndims test comes first, so dims_apart compares only axes that both meshes have.
    if (a->ndims != b->ndims || a->nspace != b->nspace || dims_apart(a->dims, b->dims, a->ndims)) {
        ErrorMsg("Quad meshes do not have the equivalent dimensions");
        return -1;
    }
    if (a->major_order != b->major_order) {
        ErrorMsg("Quad meshes do not have the same major order for their coordinate arrays");
        return -1;
    }
    if (a->planar != b->planar) {
        ErrorMsg("Quad meshes do not have same zone area/volume specification");
        return -1;
    }
    return 0;
}

int DBEquivQuadVar(const DBquadvar *a, const DBquadvar *b, int centering)
{
    (void)centering;
    if (!a && !b)
        return 0;
    if (!a || !b) {
        ErrorMsg("Quad variables no equivalent because one is empty");
        return -1;
    }
    if (a->ndims != b->ndims || dims_apart(a->dims, b->dims, a->ndims)) {
        ErrorMsg("Quad variables do not have equivalent dimensions");
        return -1;
    }
    if (a->major_order != b->major_order) {
        ErrorMsg("Quad variables do not have conformable major orders for their arrays");
        return -1;
    }
    // Component counts must match only when both are 2 or more. A scalar therefore combines with a
    // vector: 1 against 3 passes, 2 against 3 fails.
    if (a->nvals >= 2 && b->nvals >= 2 && a->nvals != b->nvals) {
        ErrorMsg("Quad variables do not have conformable data arrays");
        return -1;
    }
    return 0;
}

int DBAlignQuadVar(DBquadvar *a, DBquadvar *b, float *shifts)
{
    if (!a || !b)
        return -1;
    // target collects the common alignment per axis. In sh the first three entries belong to a and
    // the last three to b, and an entry is set only on an axis where that variable has to be
    // moved.
    float target[3] = {0, 0, 0};
    float sh[6] = {0, 0, 0, 0, 0, 0};
    bool cut_a = false, cut_b = false;
    int nd = axes(a->ndims);
    for (int i = 0; i < nd; i++) {
        if (a->align[i] == b->align[i]) {
            // Axes that already agree keep their alignment and do not cause a cut by themselves.
            target[i] = a->align[i];
        } else if (is_zonal(a->align[i])) {
            // a is zonal on this axis and b differs, so b is the one to be cut. The next branch is
            // the mirror case.
            target[i] = MWD_ZONE_ALIGN;
            sh[3 + i] = MWD_ZONE_ALIGN;
            cut_b = true;
        } else if (is_zonal(b->align[i])) {
            target[i] = MWD_ZONE_ALIGN;
            sh[i] = MWD_ZONE_ALIGN;
            cut_a = true;
        } else {
            ErrorMsg("(DBAlignQuadVar) Unable to align quad variables: Unknown centering");
            return -1;
        }
    }
    // The shifts are optional for the caller and are handed out before any data is cut.
    if (shifts)
        std::memcpy(shifts, sh, sizeof sh);
    // Walks over just the variables marked for cutting; an unmarked one appears as null and is
    // skipped.
    for (DBquadvar *v : {cut_a ? a : nullptr, cut_b ? b : nullptr}) {
        if (!v)
            continue;
        if (QV_Realign(v, target) != 0) {
            ErrorMsg("(DBAlignQuadVar) Error realigning Quad variable");
            return -1;
        }
        QV_UpdateSizes(v);
    }
    // The alignments are written only after the cuts have succeeded, so an early return leaves
    // them as they were.
    if (cut_a || cut_b)
        for (int i = 0; i < nd; i++)
            a->align[i] = b->align[i] = target[i];
    return 0;
}

int QV_Realign(DBquadvar *var, const float *target_align)
{
    if (!var || !target_align)
        return -1;
    int nd = axes(var->ndims);
    // A variable without axes has nothing to cut, which counts as success.
    if (nd < 1)
        return 0;
    // The loop below works out an inclusive index range, min to max, for each axis. The full range
    // is settled before any array is touched, so a refusal leaves the variable unchanged.
    int min[3] = {0, 0, 0}, max[3] = {0, 0, 0}, step[3] = {1, 1, 1};
    for (int d = 0; d < nd; d++) {
        float t = target_align[d];
        int lo = static_cast<int>(std::floor(t));
        bool whole = t == std::floor(t);
        int first = lo > 0 ? lo : 0;
        // A fractional target loses one more position, since a value between nodes needs a node on
        // either side. With 5 nodes, target 0.5 gives last = 3 and a size of 4, while target 0
        // keeps all 5.
        int last = whole ? std::min(var->dims[d] - 1, var->dims[d] + lo)
                         : std::min(var->dims[d] - 2, var->dims[d] + lo);
        int size = last - first + 1;
        // An axis too short to keep anything is refused before any cut.
        if (size < 1)
            return -1;
        // A negative target moves the start of the range up instead. With 5 nodes, target -0.5
        // gives lo = -1, size 4 and the range 1 to 4.
        min[d] = -lo > 0 ? -lo : 0;
        max[d] = min[d] + size - 1;
        if (max[d] > var->dims[d] - 1)
            return -1;
    }
    int out_dims[3] = {1, 1, 1}, out_strides[3] = {0, 0, 0};
    for (int c = 0; c < var->nvals; c++) {
        // var->dims and var->stride must still describe the old layout here, since every component
        // is cut from it. That is why the new values wait in out_dims and out_strides until the
        // loop is done.
        float *cut = float_subarray(static_cast<float *>(var->vals[c]), nd, var->dims, var->stride,
                                    min, max, step, out_dims, out_strides);
        // The old array is released only after the cut has been made from it.
        mwd_release_values(var->vals[c]);
        var->vals[c] = cut;
    }
    // Without components no cut has filled in the new shape, so it is derived from the ranges
    // directly.
    if (var->nvals < 1) {
        for (int d = 0; d < nd; d++)
            out_dims[d] = max[d] - min[d] + 1;
        subarray_strides(var->dims, var->stride, out_dims, out_strides, nd);
    }
    for (int d = 0; d < 3; d++) {
        var->dims[d] = d < nd ? out_dims[d] : var->dims[d];
        var->stride[d] = d < nd ? out_strides[d] : var->stride[d];
    }
    var->nels = static_cast<int>(mwd_product(var->dims, nd));
    return 0;
}

// ---------------------------------------------------------------------------
// Copies

int DBCopyQuadMesh(DBquadmesh *dst, const DBquadmesh *src)
{
    // Missing arguments count as nothing to do and return 0. Pointers already in dst are
    // overwritten without being released, so dst should be a freshly allocated mesh.
    if (!dst || !src)
        return 0;
    dst->id = src->id;
    dst->block_no = src->block_no;
    dst->group_no = src->group_no;
    dst->cycle = src->cycle;
    dst->coord_sys = src->coord_sys;
    dst->major_order = src->major_order;
    dst->coordtype = src->coordtype;
    dst->facetype = src->facetype;
    dst->planar = src->planar;
    dst->datatype = src->datatype;
    dst->time = src->time;
    dst->dtime = src->dtime;
    dst->ndims = src->ndims;
    dst->nspace = src->nspace;
    dst->nnodes = src->nnodes;
    dst->origin = src->origin;
    for (int d = 0; d < 3; d++) {
        dst->stride[d] = src->stride[d];
        dst->min_extents[d] = src->min_extents[d];
        dst->max_extents[d] = src->max_extents[d];
        dst->dims[d] = src->dims[d];
        dst->min_index[d] = src->min_index[d];
        dst->max_index[d] = src->max_index[d];
        dst->base_index[d] = src->base_index[d];
        dst->start_index[d] = src->start_index[d];
        dst->size_index[d] = src->size_index[d];
    }
    dst->name = mwd_strdup(src->name);
    for (int d = 0; d < 3; d++) {
        dst->labels[d] = mwd_strdup(src->labels[d]);
        dst->units[d] = mwd_strdup(src->units[d]);
    }
    for (int d = 0; d < 3; d++) {
        // An absent coordinate array is skipped and leaves that entry of dst untouched.
        if (!src->coords[d])
            continue;
        // The coordinate type decides the array length: dims[d] values for one axis, or nnodes
        // values when every node has its own. For a 4 x 3 mesh that is 4 and 3 against 12 each.
        // Using the wrong length would read past the end or cut the copy short.
        if (src->coordtype == DB_COLLINEAR) {
            dst->coords[d] = mwd_dup_array(static_cast<const float *>(src->coords[d]), src->dims[d]);
        } else if (src->coordtype == DB_NONCOLLINEAR) {
            dst->coords[d] = mwd_dup_array(static_cast<const float *>(src->coords[d]), src->nnodes);
        } else {
            ErrorMsg("(DBCopyQuadMesh) Invalid Quad Mesh coordinate type");
            return -1;
        }
    }
    return 0;
}

void QV_CopyHeader(DBquadvar *dst, const DBquadvar *src)
{
    if (!dst || !src)
        return;
    mwd_copy_var_fields(dst, src);
    // Only the pointer is taken over, so after this call both variables refer to the same value
    // arrays. QV_Copy goes on to deal with the data itself.
    dst->vals = src->vals;
    dst->major_order = src->major_order;
    dst->mixlen = src->mixlen;
    dst->use_specmf = src->use_specmf;
    dst->ascii_labels = src->ascii_labels;
    for (int d = 0; d < 3; d++) {
        dst->dims[d] = src->dims[d];
        dst->stride[d] = src->stride[d];
        dst->min_index[d] = src->min_index[d];
        dst->max_index[d] = src->max_index[d];
        dst->align[d] = src->align[d];
    }
}

int QV_Copy(DBquadvar *dst, const DBquadvar *src)
{
    if (!dst || !src)
        return 0;
    QV_CopyHeader(dst, src);
    mwd_copy_var_data(dst, src);
    return 0;
}

// ---------------------------------------------------------------------------
// Storage order

int QM_SwapMajorOrder(DBquadmesh *mesh)
{
    // Only 2-D meshes with coordinates per node can be swapped. Anything else returns -1
    // unchanged; a collinear mesh has just one array per axis, with no order to swap.
    if (!mesh || mesh->ndims != 2 || mesh->coordtype != DB_NONCOLLINEAR)
        return -1;
    for (int c = 0; c < 2; c++) {
        if (!mesh->coords[c])
            continue;
        // The transpose needs the order the data is in now, so major_order must not be flipped
        // before all arrays are done.
        void *t = transpose2d(mesh->coords[c], mesh->dims, mesh->major_order);
        mwd_release_values(mesh->coords[c]);
        mesh->coords[c] = t;
    }
    // The dimensions stay the same, only the order changes, so the strides must be worked out
    // again afterwards. For dims 4 x 3 they go from 1, 4 to 3, 1.
    mesh->major_order = !mesh->major_order;
    QM_SetStrides(mesh);
    return 0;
}

int QV_SwapMajorOrder(DBquadvar *var)
{
    // Unlike the mesh version, this also refuses a variable that has no components or no value
    // table.
    if (!var || var->ndims != 2 || var->nvals < 1 || !var->vals)
        return -1;
    for (int c = 0; c < var->nvals; c++) {
        if (!var->vals[c])
            continue;
        void *t = transpose2d(var->vals[c], var->dims, var->major_order);
        mwd_release_values(var->vals[c]);
        var->vals[c] = t;
    }
    var->major_order = !var->major_order;
    QV_SetStrides(var);
    return 0;
}

// ---------------------------------------------------------------------------
// Extents, comparison, displacement, coordinate and constant variables

void QM_CalcExtents(DBquadmesh *mesh)
{
    if (!mesh)
        return;
    // Extents exist per space coordinate, so the loops run over nspace, while the index ranges
    // below belong to the mesh axes.
    int ns = axes(mesh->nspace);
    if (mesh->coordtype == DB_COLLINEAR) {
        for (int i = 0; i < ns; i++) {
            const float *c = static_cast<const float *>(mesh->coords[i]);
            int lo = mesh->min_index[i], hi = mesh->max_index[i];
            // A missing array or a range outside the axis leaves the previous extents of that
            // coordinate in place. Only the two ends are read below, which relies on the
            // coordinates running steadily in one direction.
            if (!c || lo < 0 || hi < lo || hi >= mesh->dims[i])
                continue;
            // The axis may run either way.
            mesh->min_extents[i] = std::min(c[lo], c[hi]);
            mesh->max_extents[i] = std::max(c[lo], c[hi]);
        }
        return;
    }
    if (mesh->coordtype != DB_NONCOLLINEAR)
        return;
    int n[3], lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    node_counts(mesh->dims, mesh->ndims, n);
    for (int d = 0; d < axes(mesh->ndims); d++) {
        // The selected range is cut down to the nodes that exist. If nothing is left on some axis,
        // the function returns and the extents keep their old values.
        lo[d] = std::max(mesh->min_index[d], 0);
        hi[d] = std::min(mesh->max_index[d], n[d] - 1);
        if (hi[d] < lo[d])
            return;
    }
    for (int i = 0; i < ns; i++) {
        const float *c = static_cast<const float *>(mesh->coords[i]);
        if (!c)
            continue;
        // Starts from the first node in the range, so no artificial start value is needed. With n
        // = 4, 3, 1 the node (1, 2, 0) is at 1 + 4 * 2 = 9. The long factor keeps the index of a
        // large mesh from overflowing an int.
        float mn = c[lo[0] + n[0] * (lo[1] + static_cast<long>(n[1]) * lo[2])], mx = mn;
        for (int k = lo[2]; k <= hi[2]; k++)
            for (int j = lo[1]; j <= hi[1]; j++)
                for (int ii = lo[0]; ii <= hi[0]; ii++) {
                    float v = c[ii + n[0] * (j + static_cast<long>(n[1]) * k)];
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
        mesh->min_extents[i] = mn;
        mesh->max_extents[i] = mx;
    }
}

int QM_Compare(const DBquadmesh *a, const DBquadmesh *b)
{
    if (!a || !b)
        return a == b ? 0 : 1;
    if (a->ndims != b->ndims || a->nspace != b->nspace || a->nnodes != b->nnodes)
        return 1;
    for (int d = 0; d < axes(a->nspace); d++)
        if (a->dims[d] != b->dims[d] || a->min_index[d] != b->min_index[d] ||
            a->max_index[d] != b->max_index[d])
            return 1;
    return 0;
}

int QMD_DispCoord(QMD *qmd, const QMD *disp)
{
    if (!qmd || !qmd->mesh || !disp || disp->nvars < 1 || !disp->vars || !disp->vars[0])
        return 1;
    const DBquadvar *v = disp->vars[0];
    // Displacements are added node by node, so the variable must be node centered on all its axes;
    // any other alignment is refused before the mesh is touched.
    for (int d = 0; d < axes(v->ndims); d++)
        if (v->align[d] != 0.0f) {
            ErrorMsg("(DISPCOORD) The second argument does not have node centered data.");
            return 1;
        }
    DBquadmesh *m = qmd->mesh;
    int ns = axes(m->nspace);
    if (m->coordtype == DB_NONCOLLINEAR) {
        if (!mwd_displace(m->coords, ns, m->nnodes, v->vals, v->nvals, v->nels))
            return 1;
    } else if (m->coordtype == DB_COLLINEAR && ns >= 1) {
        // Every node gets its own coordinates.
        void *full[3] = {nullptr, nullptr, nullptr};
        // A displaced rectilinear mesh is no longer described by one array per axis, so the
        // coordinates are first spread out to nnodes values each. This happens in separate arrays,
        // so the mesh stays as it was if the displacement fails.
        for (int i = 0; i < ns; i++) {
            full[i] = mwd_new_array<float>(m->nnodes);
            rect_node_coords(m, i, static_cast<float *>(full[i]));
        }
        if (!mwd_displace(full, ns, m->nnodes, v->vals, v->nvals, v->nels)) {
            for (void *f : full)
                std::free(f);
            return 1;
        }
        for (int i = 0; i < ns; i++) {
            mwd_release_values(m->coords[i]);
            m->coords[i] = full[i];
        }
    } else {
        return 1;
    }
    // The type must be changed before the extents are computed, because QM_CalcExtents picks its
    // way of reading coords by it.
    m->coordtype = DB_NONCOLLINEAR;
    QM_CalcExtents(m);
    return 0;
}

int QMD_CoordVar(QMD *qmd, int n)
{
    // n counts from 0 and must name a coordinate of the space; the test against 2 guards the
    // three-entry coords array. Failure returns 1.
    if (!qmd || !qmd->mesh || n < 0 || n >= qmd->mesh->nspace || n > 2)
        return 1;
    const DBquadmesh *m = qmd->mesh;
    DBquadvar *v = mwd_coord_var(mwd_checked(DBAllocQuadvar()), m, n, m->nnodes);
    v->ndims = m->ndims;
    for (int d = 0; d < 3; d++) {
        v->dims[d] = m->dims[d];
        v->min_index[d] = m->min_index[d];
        v->max_index[d] = m->max_index[d];
        v->align[d] = 0.0f;
    }
    // The values are in node order, first index fastest: the order of the
    // mesh and of the variables read with it, so the two combine.
    v->major_order = 0;
    // Needs the dims and major_order set just above.
    QV_SetStrides(v);
    float *out = static_cast<float *>(v->vals[0]);
    if (m->coordtype == DB_NONCOLLINEAR) {
        // Node coordinates are already one value per node and are copied as they stand. A
        // collinear mesh has its axis array spread over the nodes instead.
        if (m->coords[n] && m->nnodes > 0)
            std::memcpy(out, m->coords[n], sizeof(float) * m->nnodes);
    } else {
        rect_node_coords(m, n, out);
    }
    // The new variable goes into the block together with the function that frees quad variables.
    mwd_set_single_var(qmd, v, mwd_free_quadvar);
    return 0;
}

int QM_CreateConst(QMD *qmd, int zonal, const float *values, int count)
{
    if (!qmd || !qmd->mesh)
        return 1;
    const DBquadmesh *m = qmd->mesh;
    if (count > m->nspace) {
        ErrorMsg("(QM_CreateConst) The number of constant dimensions is greater than the "
                 "dimensions of the mesh.");
        return 1;
    }
    // A negative count is treated as no constants at all.
    if (count < 0)
        count = 0;
    int z = zonal ? 1 : 0;
    int nd = axes(m->ndims);
    int dims[3];
    // Zone data has one value fewer per axis, but at least 1. A 5 x 4 mesh gives 4 x 3 x 1 = 12
    // values when zonal and 20 when nodal.
    for (int d = 0; d < 3; d++)
        dims[d] = d < nd ? std::max(m->dims[d] - z, 1) : 1;
    DBquadvar *v = mwd_const_var(mwd_checked(DBAllocQuadvar()), m, values, count,
                                 dims[0] * dims[1] * dims[2]);
    v->ndims = m->ndims;
    v->major_order = m->major_order;
    for (int d = 0; d < 3; d++) {
        bool used = d < nd;
        v->dims[d] = dims[d];
        v->min_index[d] = used ? m->min_index[d] : 0;
        // The last zone index is one below the last node index, so the selected range of the mesh
        // carries over to the zones.
        v->max_index[d] = used ? m->max_index[d] - z : 0;
        v->align[d] = zonal ? MWD_ZONE_ALIGN : 0.0f;
    }
    calc_strides(v->stride, v->dims, nd, 0);
    v->mixlen = 0;
    v->mixvals = nullptr;
    v->use_specmf = 1000;
    mwd_set_single_var(qmd, v, mwd_free_quadvar);
    return 0;
}
