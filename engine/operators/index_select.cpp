// Index selection: every quad block of an MWD is cut down to a strided
// logical sub-block (coordinates, variables, material zone list and species
// zone list alike); blocks the selection misses are dropped.
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "engine/data/mwd_cache.h"
#include "engine/operators/meshops.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_quad.h"

namespace {

// Per axis: first node, last node and step, in the block's 0-based numbering.
struct Range {
    int b[3], e[3], s[3];
};

// Works out the node range of every axis below nspace.  0 when the block is
// cut, -2 when the selection misses it, -1 when it is out of range.
int block_range(const DBquadmesh *m, const int *sel, int local, Range *r)
{
    for (int i = 0; i < 3; i++) {
        r->b[i] = 0;
        r->e[i] = (i < m->ndims ? m->dims[i] : 1) - 1;
        r->s[i] = 1;
    }
    for (int i = 0; i < m->nspace && i < 3; i++) {
        int b = sel[i], e = sel[3 + i], s = sel[6 + i];
        if (s < 1)
            s = 1;
        if (local) {
            b -= m->origin;
            e -= m->origin;
            // At least two nodes must remain: a range shorter than one step
            // would leave a single node plane and no zone.
            if (b < 0 || e >= m->dims[i] || e - b < s) {
                ErrorMsg("(IndexSelect) -- Selection data is out of range.");
                return -1;
            }
        } else {
            b -= m->base_index[i];
            e -= m->base_index[i];
            if (b < 0 && e < 0)
                return -2;
            if (m->dims[i] < b && m->dims[i] < e)
                return -2;
            if (b < 0)
                b = ((s - b - 1) / s) * s + b;
            if (e > m->dims[i] - 1)
                e = m->dims[i] - 1;
            if (e - b < s)
                return -2;
        }
        r->b[i] = b;
        r->e[i] = e;
        r->s[i] = s;
    }
    return 0;
}

// Replaces *array by its strided sub-block; dims and stride are updated.
// The ranges are clamped to the array (axes beyond a short array keep their
// whole length).  False when the sub-block is empty.
template <typename T>
bool cut_array(T **array, int ndims, int *dims, int *stride, const int *lo, const int *hi,
               const int *step)
{
    if (!*array)
        return true;
    int nd = ndims < 1 ? 1 : ndims > 3 ? 3 : ndims;
    int mn[3], mx[3], st[3], od[3] = {1, 1, 1}, os[3] = {0, 0, 0};
    for (int i = 0; i < nd; i++) {
        mn[i] = lo[i];
        mx[i] = hi[i];
        st[i] = step[i];
        if (mx[i] > dims[i] - 1)
            mx[i] = dims[i] - 1;
        if (mn[i] > mx[i])
            return false;
    }
    T *cut;
    if constexpr (std::is_same<T, float>::value)
        cut = float_subarray(*array, nd, dims, stride, mn, mx, st, od, os);
    else
        cut = int_subarray(*array, nd, dims, stride, mn, mx, st, od, os);
    if (!cut)
        return false;
    mwd_release_values(*array);
    *array = cut;
    for (int i = 0; i < nd; i++) {
        dims[i] = od[i];
        stride[i] = os[i];
    }
    return true;
}

// Zone range of the variables and zone lists: last index e - s on axes
// where the array has one entry fewer than the mesh had nodes.
void array_range(const Range &r, const int *old_node_dims, const int *dims, int *hi)
{
    for (int i = 0; i < 3; i++)
        hi[i] = old_node_dims[i] == dims[i] + 1 ? r.e[i] - r.s[i] : r.e[i];
}

bool cut_block(QMD *qmd, const Range &r)
{
    DBquadmesh *m = qmd->mesh;
    int old_dims[3];
    for (int i = 0; i < 3; i++)
        old_dims[i] = i < m->ndims ? m->dims[i] : 1;
    int nspace = m->nspace < 3 ? m->nspace : 3;

    if (m->coordtype == DB_COLLINEAR) {
        for (int i = 0; i < nspace; i++) {
            float *x = static_cast<float *>(m->coords[i]);
            int d = m->dims[i], st = 1;
            if (!cut_array(&x, 1, &d, &st, &r.b[i], &r.e[i], &r.s[i]))
                return false;
            m->coords[i] = x;
            m->dims[i] = d;
            m->min_extents[i] = std::min(x[0], x[d - 1]);
            m->max_extents[i] = std::max(x[0], x[d - 1]);
        }
        calc_strides(m->stride, m->dims, m->ndims, m->major_order);
    } else {
        int nd[3] = {0, 0, 0}, ns[3] = {0, 0, 0};
        for (int c = 0; c < nspace; c++) {
            float *x = static_cast<float *>(m->coords[c]);
            int d[3] = {m->dims[0], m->dims[1], m->dims[2]};
            int st[3] = {m->stride[0], m->stride[1], m->stride[2]};
            if (!cut_array(&x, m->ndims, d, st, r.b, r.e, r.s))
                return false;
            m->coords[c] = x;
            for (int i = 0; i < 3; i++) {
                nd[i] = d[i];
                ns[i] = st[i];
            }
        }
        for (int i = 0; i < m->ndims && i < 3; i++) {
            m->dims[i] = nd[i];
            m->stride[i] = ns[i];
        }
    }
    for (int i = 0; i < nspace; i++)
        m->index_offset[i] = r.b[i];
    m->nnodes = 1;
    for (int i = 0; i < m->ndims && i < 3; i++) {
        m->nnodes *= m->dims[i];
        m->min_index[i] = 0;
        m->max_index[i] = m->dims[i] - 1;
    }
    if (m->coordtype != DB_COLLINEAR) {
        for (int c = 0; c < nspace; c++) {
            const float *x = static_cast<const float *>(m->coords[c]);
            float lo = MWD_HUGE, hi = -MWD_HUGE;
            for (int n = 0; n < m->nnodes; n++) {
                lo = x[n] < lo ? x[n] : lo;
                hi = x[n] > hi ? x[n] : hi;
            }
            m->min_extents[c] = lo;
            m->max_extents[c] = hi;
        }
    }

    for (int v = 0; v < qmd->nvars; v++) {
        DBquadvar *var = qmd->vars[v];
        int hi[3];
        array_range(r, old_dims, var->dims, hi);
        int d[3] = {}, st[3] = {};
        for (int c = 0; c < var->nvals; c++) {
            float *x = static_cast<float *>(var->vals[c]);
            for (int i = 0; i < 3; i++) {
                d[i] = var->dims[i];
                st[i] = var->stride[i];
            }
            if (!cut_array(&x, var->ndims, d, st, r.b, hi, r.s))
                return false;
            var->vals[c] = x;
        }
        var->nels = 1;
        for (int i = 0; i < 3; i++) {
            if (i < var->ndims && var->nvals > 0) {
                var->dims[i] = d[i];
                var->stride[i] = st[i];
            }
            var->nels *= i < var->ndims ? var->dims[i] : 1;
            var->min_index[i] = 0;
            var->max_index[i] = (i < var->ndims ? var->dims[i] : 1) - 1;
        }
        var->major_order = 0;
    }

    // The material's and the species' zone lists follow the zones.  Mixed
    // entries keep their numbers, so the chains stay valid; mix_zone would
    // name old zone numbers and is dropped.
    if (DBmaterial *mat = qmd->mat) {
        int hi[3], zr[3] = {old_dims[0] - 1, old_dims[1] - 1, old_dims[2] - 1};
        Range zone = r;
        for (int i = 0; i < 3; i++)
            hi[i] = r.e[i] - r.s[i];
        for (int i = nspace; i < 3; i++) {
            zone.b[i] = 0;
            hi[i] = zr[i] > 0 ? zr[i] - 1 : 0;
        }
        if (!cut_array(&mat->matlist, mat->ndims, mat->dims, mat->stride, zone.b, hi, r.s))
            return false;
        mat->major_order = 0;
        mwd_release_values(mat->mix_zone);
        mat->mix_zone = nullptr;
        if (DBmatspecies *sp = qmd->matspecies)
            if (!cut_array(&sp->speclist, sp->ndims, sp->dims, sp->stride, zone.b, hi, r.s))
                return false;
    }
    return true;
}

int select_block(QMD *qmd, const int *sel, int local)
{
    // The block is cut in place: data kept between plots is copied first.
    QMD_Unshare(qmd);
    Range r;
    int code = block_range(qmd->mesh, sel, local, &r);
    if (code != 0)
        return code;
    if (!cut_block(qmd, r)) {
        ErrorMsg("(IndexSelect) -- Selection data is out of range.");
        return -1;
    }
    return 0;
}

}  // namespace

int IndexSelectRectBlock(QMD *qmd, const int *sel, int local)
{
    return select_block(qmd, sel, local);
}

int IndexSelectCurvBlock(QMD *qmd, const int *sel, int local)
{
    return select_block(qmd, sel, local);
}

int IndexSelect(MWD *mwd, int keep_extents, const int *sel, int block, int group)
{
    if (!mwd || !sel) {
        ErrorMsg("(IndexSelect) -- Invalid arguments.");
        return -1;
    }
    int s[9];
    for (int i = 0; i < 9; i++)
        s[i] = sel[i] + (i >= 3 && i < 6 ? 1 : 0);
    int error = 0;
    bool emptied = false;
    for (int n = 0; n < mwd->nqmesh && error == 0; n++) {
        QMD *q = mwd->qmd[n];
        if (!q)
            continue;
        int code;
        if ((group >= 0 && q->mesh->group_no != group) || (block >= 0 && q->mesh->block_no != block))
            code = -2;
        else if (q->mesh->coordtype == DB_COLLINEAR)
            code = IndexSelectRectBlock(q, s, block >= 0);
        else
            code = IndexSelectCurvBlock(q, s, block >= 0);
        if (code == -2) {
            QMD_Free(q);
            mwd->qmd[n] = nullptr;
            emptied = true;
        } else if (code == -1) {
            error = -1;
        }
    }
    if (emptied) {
        int kept = 0;
        for (int n = 0; n < mwd->nqmesh; n++)
            if (mwd->qmd[n])
                mwd->qmd[kept++] = mwd->qmd[n];
        mwd->nqmesh = kept;
    }
    if (mwd->numesh > 0) {
        if (error == 0)
            ErrorMsg("(IndexSelect) -- Doesn't work on ucd meshes.");
        return -1;
    }
    if (error != 0)
        return -1;
    if (!keep_extents)
        MWD_CalcExtents(mwd);
    return 0;
}
