// Re-centring of quad data: a mesh becomes its dual (nodes at the former
// zone centres) and variables move between nodes and zones.
//
// An axis along which there is a single layer of nodes is flat: it has no
// zones of its own, so re-centring leaves it as it is (a 3-D variable on a
// mesh of one node layer is re-centred as 2-D data, on a line as 1-D data).
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/data/huge_pages.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_arrays.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"

namespace {

int axes(int ndims) { return ndims < 0 ? 0 : (ndims > 3 ? 3 : ndims); }

bool centred(const int *centering, int axis) { return centering[axis] != MWD_NODECENT; }

// Per axis of an output layout: for each output index, the first input
// index that contributes and how many (0 to 2) do.
struct AxisMap {
    std::vector<int> first, count;
};

}  // namespace

void QM_Center(DBquadmesh *mesh, const int *centering)
{
    if (!mesh || !centering)
        return;
    bool any = false;
    for (int d = 0; d < axes(mesh->ndims); d++)
        any = any || centred(centering, d);
    if (!any)
        return;
    if (mesh->coordtype == DB_COLLINEAR)
        QM_CenterRect(mesh, centering);
    else if (mesh->coordtype == DB_NONCOLLINEAR)
        QM_CenterCurv(mesh, centering);
}

void QM_CenterRect(DBquadmesh *mesh, const int *centering)
{
    if (!mesh || !centering)
        return;
    for (int i = 0; i < axes(mesh->ndims); i++) {
        if (!centred(centering, i) || mesh->dims[i] <= 1)
            continue;
        float *c = static_cast<float *>(mesh->coords[i]);
        if (c)
            for (int k = 0; k <= mesh->dims[i] - 2; k++)
                c[k] = (c[k] + c[k + 1]) * 0.5f;
        mesh->dims[i] -= 1;
        mesh->max_index[i] -= 1;
    }
    QM_UpdateSizes(mesh);
}

namespace {

// Room for n floats that the caller writes whole.
float *new_floats(long n)
{
    void *p = kvx_huge_alloc(sizeof(float) * static_cast<std::size_t>(n > 0 ? n : 1));
    if (!p)
        throw std::bad_alloc();
    return static_cast<float *>(p);
}

// The loops below go in blocks of eight, which the compiler does at once,
// and finish one by one.
inline float dual_point(const float *p00, const float *p01, const float *p10, const float *p11, int i)
{
    const float a00 = (p00[i] + p00[i + 1]) * 0.5f, a01 = (p01[i] + p01[i + 1]) * 0.5f;
    const float a10 = (p10[i] + p10[i + 1]) * 0.5f, a11 = (p11[i] + p11[i + 1]) * 0.5f;
    return ((a00 + a01) * 0.5f + (a10 + a11) * 0.5f) * 0.5f;
}

// o may be p00 or lie before it: a block is read whole before it is
// written.
void dual_row(float *o, const float *p00, const float *p01, const float *p10, const float *p11, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        float block[8];
        for (int t = 0; t < 8; t++)
            block[t] = dual_point(p00, p01, p10, p11, i + t);
        for (int t = 0; t < 8; t++)
            o[i + t] = block[t];
    }
    for (; i < n; i++)
        o[i] = dual_point(p00, p01, p10, p11, i);
}

// The dual of a packed 3-D block of n0 x n1 x n2 nodes, every axis centred,
// in one pass: the averages along i, then j, then k, as three passes of
// pairwise averages would make them.  The dual is written over the block,
// packed (m0 x m1 x m2): each value goes to the place of its first corner
// or before it, which no later value reads.
void dual3d(float *c, int n0, int n1, int n2)
{
    const long s1 = n0, s2 = static_cast<long>(n0) * n1;
    const int m0 = n0 - 1, m1 = n1 - 1, m2 = n2 - 1;
    float *o = c;
    for (int k = 0; k < m2; k++)
        for (int j = 0; j < m1; j++, o += m0) {
            const float *p00 = c + k * s2 + j * s1;
            dual_row(o, p00, p00 + s1, p00 + s2, p00 + s2 + s1, m0);
        }
}

// True when every axis of a packed 3-D mesh is centred and has zones.
bool whole_dual3d(const DBquadmesh *mesh, const int *centering)
{
    if (axes(mesh->ndims) != 3 || mesh->stride[0] != 1 || mesh->stride[1] != mesh->dims[0] ||
        mesh->stride[2] != mesh->dims[0] * mesh->dims[1])
        return false;
    for (int d = 0; d < 3; d++)
        if (!centred(centering, d) || mesh->dims[d] <= 1)
            return false;
    return true;
}

}  // namespace

void QM_CenterCurv(DBquadmesh *mesh, const int *centering)
{
    if (!mesh || !centering)
        return;
    if (whole_dual3d(mesh, centering)) {
        for (int c = 0; c < 3; c++) {
            if (!mesh->coords[c])
                continue;
            dual3d(static_cast<float *>(mesh->coords[c]), mesh->dims[0], mesh->dims[1], mesh->dims[2]);
        }
        for (int d = 0; d < 3; d++) {
            mesh->dims[d] -= 1;
            mesh->max_index[d] -= 1;
        }
        QM_SetStrides(mesh);
        QM_UpdateSizes(mesh);
        return;
    }
    int nd = axes(mesh->ndims);
    int ncoords = std::max(nd, axes(mesh->nspace));
    int old_strides[3] = {mesh->stride[0], mesh->stride[1], mesh->stride[2]};
    bool done[3] = {false, false, false};
    int dims[3];
    for (int d = 0; d < 3; d++)
        dims[d] = d < nd ? mesh->dims[d] : 1;
    for (int i = 0; i < nd; i++) {
        if (mesh->dims[i] <= 1 || !centred(centering, i))
            continue;
        for (int c = 0; c < 3; c++)
            average_along_axis(static_cast<float *>(mesh->coords[c]), dims, old_strides, i);
        mesh->dims[i] -= 1;
        dims[i] -= 1;
        done[i] = true;
    }
    QM_SetStrides(mesh);
    long total = mwd_product(mesh->dims, nd);
    int copy_dims[3];
    for (int d = 0; d < 3; d++)
        copy_dims[d] = d < nd ? mesh->dims[d] : 1;
    for (int c = 0; c < 3; c++) {
        if (!mesh->coords[c])
            continue;
        if (c >= ncoords)
            continue;
        float *packed = mwd_new_array<float>(total > 0 ? total : 1);
        copy_strided3d(static_cast<const float *>(mesh->coords[c]), old_strides, packed, copy_dims,
                       mesh->stride);
        mwd_release_values(mesh->coords[c]);
        mesh->coords[c] = packed;
    }
    for (int i = 0; i < nd; i++)
        if (done[i])
            mesh->max_index[i] -= 1;
    QM_UpdateSizes(mesh);
}

namespace {

// Output index n of a node layout takes the zones n-1 and n of lo..hi.
AxisMap zones_around_nodes(int nnodes, int lo, int hi, bool flat)
{
    AxisMap m;
    m.first.assign(nnodes, 0);
    m.count.assign(nnodes, 0);
    for (int n = 0; n < nnodes; n++) {
        if (flat) {
            if (n == 0 && lo <= hi) {
                m.first[n] = lo;
                m.count[n] = 1;
            }
            continue;
        }
        int a = std::max(n - 1, lo), b = std::min(n, hi);
        if (b >= a) {
            m.first[n] = a;
            m.count[n] = b - a + 1;
        }
    }
    return m;
}

// Output index z of a layout of n entries takes the nodes z and z+1 of a
// real zone z in lo..hi (only z on a flat axis).
AxisMap nodes_of_zones(int n, int lo, int hi, bool flat)
{
    AxisMap m;
    m.first.assign(n, 0);
    m.count.assign(n, 0);
    for (int z = std::max(lo, 0); z <= hi && z < n; z++) {
        m.first[z] = z;
        m.count[z] = flat ? 1 : 2;
    }
    return m;
}

// The stretch [lo, hi) of an axis map where every output index i takes
// the two inputs i + shift and i + shift + 1.
struct PairRun {
    int lo = 0, hi = 0, shift = 0;
};

PairRun pair_run(const AxisMap &m)
{
    PairRun r;
    const int n = static_cast<int>(m.count.size());
    int i = 0;
    while (i < n && m.count[i] != 2)
        i++;
    if (i == n)
        return r;
    r.lo = r.hi = i;
    r.shift = m.first[i] - i;
    while (r.hi < n && m.count[r.hi] == 2 && m.first[r.hi] - r.hi == r.shift)
        r.hi++;
    return r;
}

// out[i] = mean of r0[i], r0[i + 1], r1[i], ..., r3[i + 1], summed in that
// order, for i in [0, n).
__attribute__((noinline)) void corner_means(float *__restrict out, const float *__restrict r0, const float *__restrict r1,
                  const float *__restrict r2, const float *__restrict r3, int n)
{
    auto mean = [](const float *r0, const float *r1, const float *r2, const float *r3, int i) {
        float sum = 0;
        sum += r0[i];
        sum += r0[i + 1];
        sum += r1[i];
        sum += r1[i + 1];
        sum += r2[i];
        sum += r2[i + 1];
        sum += r3[i];
        sum += r3[i + 1];
        return sum / 8.0f;
    };
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int t = 0; t < 8; t++)
            out[i + t] = mean(r0, r1, r2, r3, i + t);
    for (; i < n; i++)
        out[i] = mean(r0, r1, r2, r3, i);
}

// out[i + n0*(j + n1*k)] = mean of in[a + s1*b + s2*c] over the inputs
// that the three axis maps give; 0 where one map gives none.  Where all
// three give two, the eight are summed in the same order along a row at
// once.
void gather_mean(const float *in, const int *in_dims, float *out, const int *out_dims,
                 const AxisMap *map)
{
    long s1 = in_dims[0], s2 = static_cast<long>(in_dims[0]) * in_dims[1];
    const PairRun run = pair_run(map[0]);
    long at = 0;
    for (int k = 0; k < out_dims[2]; k++) {
        int ck = map[2].count[k];
        for (int j = 0; j < out_dims[1]; j++, at += out_dims[0]) {
            int cj = map[1].count[j];
            float *row_out = out + at;
            auto one = [&](int i) {
                int ci = map[0].count[i];
                if (!ci || !cj || !ck) {
                    row_out[i] = 0;
                    return;
                }
                float sum = 0;
                for (int c = 0; c < ck; c++) {
                    long zk = (map[2].first[k] + c) * s2;
                    for (int b = 0; b < cj; b++) {
                        const float *row = in + zk + (map[1].first[j] + b) * s1 + map[0].first[i];
                        for (int a = 0; a < ci; a++)
                            sum += row[a];
                    }
                }
                row_out[i] = sum / static_cast<float>(ci * cj * ck);
            };
            if (cj != 2 || ck != 2 || run.hi <= run.lo) {
                for (int i = 0; i < out_dims[0]; i++)
                    one(i);
                continue;
            }
            for (int i = 0; i < run.lo; i++)
                one(i);
            const float *r0 = in + map[2].first[k] * s2 + map[1].first[j] * s1 + run.shift;
            corner_means(row_out + run.lo, r0 + run.lo, r0 + run.lo + s1, r0 + run.lo + s2, r0 + run.lo + s2 + s1,
                         run.hi - run.lo);
            for (int i = run.hi; i < out_dims[0]; i++)
                one(i);
        }
    }
}

// Replaces every component by a new array of out_dims filled by gather_mean.
void regrid(DBquadvar *var, const int *in_dims, const int *out_dims, const AxisMap *map)
{
    long total = static_cast<long>(out_dims[0]) * out_dims[1] * out_dims[2];
    for (int c = 0; c < var->nvals && var->vals; c++) {
        float *out = nullptr;
        if (var->vals[c]) {
            out = new_floats(total);
            gather_mean(static_cast<const float *>(var->vals[c]), in_dims, out, out_dims, map);
        } else {
            out = mwd_new_array<float>(total > 0 ? total : 1);
        }
        mwd_release_values(var->vals[c]);
        var->vals[c] = out;
    }
}

// Moves every component of a variable between the nodes and the zones of
// the mesh; the new real range is one layer longer (to nodes) or shorter
// (to zones) on every axis that is not flat.
int recentre(DBquadvar *var, const DBquadmesh *mesh, bool to_zones)
{
    if (!var || !mesh)
        return -1;
    int nd = var->ndims;
    if (nd < 1 || nd > 3)
        return -1;
    int in_dims[3], out_dims[3];
    AxisMap map[3];
    for (int d = 0; d < 3; d++) {
        in_dims[d] = d < nd && var->dims[d] > 0 ? var->dims[d] : 1;
        out_dims[d] = d < nd && mesh->dims[d] > 0 ? mesh->dims[d] : 1;
        int lo = d < nd ? std::max(var->min_index[d], 0) : 0;
        int hi = d < nd ? std::min(var->max_index[d], in_dims[d] - 1) : 0;
        bool flat;
        if (to_zones) {
            flat = hi <= lo || out_dims[d] == 1;
            map[d] = nodes_of_zones(out_dims[d], lo, std::min(flat ? lo : hi - 1, in_dims[d] - 1), flat);
        } else {
            flat = out_dims[d] == 1;
            if (flat)
                hi = lo = std::min(lo, in_dims[d] - 1);
            map[d] = zones_around_nodes(out_dims[d], lo, hi, flat);
        }
        if (d < nd) {
            var->max_index[d] = flat ? var->min_index[d] : var->max_index[d] + (to_zones ? -1 : 1);
            var->dims[d] = out_dims[d];
            var->align[d] = to_zones ? MWD_ZONE_ALIGN : 0.0f;
        }
    }
    regrid(var, in_dims, out_dims, map);
    var->major_order = 0;
    QV_UpdateSizes(var);
    return 0;
}

}  // namespace

int QV_ZoneToNode(DBquadvar *var, const DBquadmesh *mesh) { return recentre(var, mesh, false); }

int QV_NodeToZone(DBquadvar *var, const DBquadmesh *mesh) { return recentre(var, mesh, true); }
