// The multi-block records: constructors and destructors, header copies,
// material and species copies, variable ranges, labels, extents, merging
// and renaming.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/data/mwd.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"

// ---------------------------------------------------------------------------
// Constructors and destructors

MWD *MWD_New(void)
{
    MWD *mwd = mwd_new_array<MWD>(1);
    mwd->blockorigin = 1;
    mwd->grouporigin = 1;
    return mwd;
}

void MWD_Free(MWD *mwd)
{
    if (!mwd)
        return;
    for (int i = 0; i < mwd->nqmesh; i++)
        QMD_Free(mwd->qmd[i]);
    for (int i = 0; i < mwd->numesh; i++)
        UMD_Free(mwd->umd[i]);
    for (int i = 0; i < mwd->npmesh; i++)
        PMD_Free(mwd->pmd[i]);
    mwd->nqmesh = mwd->numesh = mwd->npmesh = 0;
    std::free(mwd->name);
    std::free(mwd->qmd);
    std::free(mwd->umd);
    std::free(mwd->pmd);
    std::free(mwd);
}

QMD *QMD_New(void) { return mwd_new_array<QMD>(1); }
UMD *UMD_New(void) { return mwd_new_array<UMD>(1); }
PMD *PMD_New(void) { return mwd_new_array<PMD>(1); }

void QMD_Free(QMD *qmd)
{
    if (!qmd)
        return;
    for (int i = 0; i < qmd->nvars; i++)
        DBFreeQuadvar(qmd->vars[i]);
    DBFreeQuadmesh(qmd->mesh);
    DBFreeMaterial(qmd->mat);
    DBFreeMatspecies(qmd->matspecies);
    std::free(qmd->vars);
    std::free(qmd);
}

void UMD_Free(UMD *umd)
{
    if (!umd)
        return;
    for (int i = 0; i < umd->nvars; i++)
        DBFreeUcdvar(umd->vars[i]);
    DBFreeUcdmesh(umd->mesh);
    DBFreeMaterial(umd->mat);
    DBFreeMatspecies(umd->matspecies);
    std::free(umd->vars);
    std::free(umd);
}

void PMD_Free(PMD *pmd)
{
    if (!pmd)
        return;
    for (int i = 0; i < pmd->nvars; i++)
        DBFreeMeshvar(pmd->vars[i]);
    DBFreePointmesh(pmd->mesh);
    std::free(pmd->vars);
    std::free(pmd);
}

void QMD_Copy(QMD *dst, const QMD *src)
{
    if (dst && src)
        *dst = *src;
}

void UMD_Copy(UMD *dst, const UMD *src)
{
    if (dst && src)
        *dst = *src;
}

void PMD_Copy(PMD *dst, const PMD *src)
{
    if (dst && src)
        *dst = *src;
}

// ---------------------------------------------------------------------------
// Material and species copies

namespace {

// Bytes of one element of a volume or mass fraction array.
std::size_t fraction_size(int datatype) { return datatype == DB_DOUBLE ? sizeof(double) : sizeof(float); }

int clamp_ndims(int ndims) { return ndims < 0 ? 0 : (ndims > 3 ? 3 : ndims); }

template <typename Block>
int copy_mat_species(Block *dst, const Block *src, const char *who)
{
    if (!src)
        return -1;
    if (!dst) {
        mwd_error("(%s) Sink is NULL", who);
        return -1;
    }
    if (dst == src)
        return 0;
    if (!src->mat) {
        dst->mat = nullptr;
        dst->matspecies = nullptr;
        return 0;
    }
    dst->mat = mwd_checked(DBAllocMaterial());
    if (DBCopyMat(dst->mat, src->mat) != 0)
        return -1;
    if (!src->matspecies) {
        dst->matspecies = nullptr;
        return 0;
    }
    dst->matspecies = mwd_checked(DBAllocMatspecies());
    if (DBCopySpecies(dst->matspecies, src->matspecies, src->mat->mixlen) != 0)
        return -1;
    return 0;
}

}  // namespace

int QMD_CopyMatSpecies(QMD *dst, const QMD *src)
{
    return copy_mat_species(dst, src, "QMD_CopyMatSpecies");
}

int UMD_CopyMatSpecies(UMD *dst, const UMD *src)
{
    return copy_mat_species(dst, src, "UMD_CopyMatSpecies");
}

int DBCopyMat(DBmaterial *dst, const DBmaterial *src)
{
    if (!src)
        return 0;
    if (!dst) {
        ErrorMsg("(DBCopyMat) Sink is NULL");
        return -1;
    }
    dst->id = src->id;
    dst->name = mwd_strdup(src->name);
    dst->ndims = src->ndims;
    int nd = clamp_ndims(src->ndims);
    for (int d = 0; d < nd; d++) {
        dst->dims[d] = src->dims[d];
        dst->stride[d] = src->stride[d];
    }
    dst->origin = src->origin;
    dst->major_order = src->major_order;
    dst->nmat = src->nmat;
    dst->matnos = src->nmat >= 1 ? mwd_dup_array(src->matnos, src->nmat) : nullptr;
    dst->matlist = nd >= 1 ? mwd_dup_array(src->matlist, mwd_product(src->dims, nd)) : nullptr;
    dst->mixlen = src->mixlen;
    if (src->mixlen >= 1) {
        dst->mix_vf = mwd_dup(src->mix_vf, src->mixlen, fraction_size(src->datatype));
        dst->mix_next = mwd_dup_array(src->mix_next, src->mixlen);
        dst->mix_mat = mwd_dup_array(src->mix_mat, src->mixlen);
        dst->mix_zone = mwd_dup_array(src->mix_zone, src->mixlen);
    } else {
        dst->mix_vf = nullptr;
        dst->mix_next = dst->mix_mat = dst->mix_zone = nullptr;
    }
    dst->datatype = src->datatype;
    return 0;
}

int DBCopySpecies(DBmatspecies *dst, const DBmatspecies *src, int matmixlen)
{
    if (!src)
        return 0;
    if (!dst) {
        ErrorMsg("(DBCopySpecies) Sink is NULL");
        return -1;
    }
    dst->id = src->id;
    dst->name = mwd_strdup(src->name);
    dst->matname = mwd_strdup(src->matname);
    dst->nmat = src->nmat;
    dst->nmatspec = src->nmat > 0 ? mwd_dup_array(src->nmatspec, src->nmat) : nullptr;
    dst->ndims = src->ndims;
    int nd = clamp_ndims(src->ndims);
    for (int d = 0; d < nd; d++) {
        dst->dims[d] = src->dims[d];
        dst->stride[d] = src->stride[d];
    }
    dst->major_order = src->major_order;
    long nzones = nd > 0 ? mwd_product(src->dims, nd) : 0;
    dst->nspecies_mf = src->nspecies_mf;
    dst->species_mf = src->nspecies_mf > 0
                          ? mwd_dup(src->species_mf, src->nspecies_mf, fraction_size(src->datatype))
                          : nullptr;
    dst->speclist = nzones > 0 ? mwd_dup_array(src->speclist, nzones) : nullptr;
    dst->mixlen = src->mixlen;
    dst->mix_speclist = nullptr;
    if (src->mixlen > 0 && src->mix_speclist && matmixlen > 0) {
        // Indexed by the material's mix entries: as long as the material's
        // mix arrays, holding what the species has.
        dst->mix_speclist = mwd_new_array<int>(matmixlen);
        int n = matmixlen < src->mixlen ? matmixlen : src->mixlen;
        std::memcpy(dst->mix_speclist, src->mix_speclist, sizeof(int) * n);
    }
    dst->datatype = src->datatype;
    return 0;
}

void MWD_CopyHeader(MWD *dst, const MWD *src)
{
    if (!dst || !src)
        return;
    dst->nqmesh = src->nqmesh;
    dst->qmd = src->qmd;
    dst->numesh = src->numesh;
    dst->umd = src->umd;
    dst->npmesh = src->npmesh;
    dst->pmd = src->pmd;
    for (int e = 0; e < 3; e++) {
        dst->min_extents[e] = src->min_extents[e];
        dst->max_extents[e] = src->max_extents[e];
    }
    dst->nspace = src->nspace;
    dst->ndims = src->ndims;
    dst->cycle = src->cycle;
    dst->time = src->time;
    dst->dtime = src->dtime;
    dst->blockorigin = src->blockorigin;
    dst->grouporigin = src->grouporigin;
    mwd_set_text(&dst->name, src->name);
}

// ---------------------------------------------------------------------------
// Ranges

namespace {

// Variable n of a block, or none.
template <typename Block>
auto block_var(const Block *b, int n) -> std::remove_reference_t<decltype(b->vars[0])>
{
    if (!b || !b->vars || n < 0 || n >= b->nvars)
        return nullptr;
    return b->vars[n];
}

// Component comp of a variable, or none.
template <typename Var>
const float *component(const Var *v, int comp)
{
    if (!v || !v->vals || comp < 0 || comp >= v->nvals)
        return nullptr;
    return static_cast<const float *>(v->vals[comp]);
}

// The real index box of a quad variable, within its dims.
struct QuadBox {
    int lo[3], hi[3];
    long stride[3];
};

QuadBox real_box(const DBquadvar *v)
{
    QuadBox b;
    int nd = clamp_ndims(v->ndims);
    for (int d = 0; d < 3; d++) {
        if (d < nd) {
            int n = v->dims[d] > 0 ? v->dims[d] : 1;
            b.lo[d] = v->min_index[d] < 0 ? 0 : v->min_index[d];
            b.hi[d] = v->max_index[d] > n - 1 ? n - 1 : v->max_index[d];
            b.stride[d] = v->stride[d];
        } else {
            b.lo[d] = b.hi[d] = 0;
            b.stride[d] = 0;
        }
    }
    return b;
}

// Calls fn(element index) over the real box; false when the box is empty.
template <typename Fn>
bool for_real_elements(const DBquadvar *v, Fn fn)
{
    QuadBox b = real_box(v);
    if (b.hi[0] < b.lo[0] || b.hi[1] < b.lo[1] || b.hi[2] < b.lo[2])
        return false;
    for (int k = b.lo[2]; k <= b.hi[2]; k++)
        for (int j = b.lo[1]; j <= b.hi[1]; j++)
            for (int i = b.lo[0]; i <= b.hi[0]; i++) {
                long at = i * b.stride[0] + j * b.stride[1] + k * b.stride[2];
                if (at >= 0 && at < v->nels)
                    fn(at);
            }
    return true;
}

// Calls fn(element index) over the real elements of a ucd variable: the
// real zones of a zonal one that holds a value per zone, the nodes that
// real zones use of a nodal one, every element otherwise.
template <typename Fn>
void for_real_elements(const DBucdvar *v, const DBucdmesh *m, Fn fn)
{
    const DBzonelist *zl = m ? m->zones : nullptr;
    if (v->centering == DB_ZONECENT && UM_HasGhostZones(zl) && v->nels == zl->nzones) {
        for (long at = std::max(zl->min_index, 0); at <= zl->max_index && at < v->nels; at++)
            fn(at);
        return;
    }
    const std::vector<char> real =
        v->centering == DB_NODECENT && m && v->nels == m->nnodes ? UM_RealNodes(m) : std::vector<char>();
    for (long at = 0; at < v->nels; at++)
        if (real.empty() || real[static_cast<std::size_t>(at)])
            fn(at);
}

// Visits the values of variable n over all blocks: fn(var, element) for the
// real elements of quad and ucd variables and every element of point
// variables.
template <typename Fn>
void for_each_value(const MWD *mwd, int n, Fn fn)
{
    for (int b = 0; b < mwd->nqmesh; b++) {
        const DBquadvar *v = block_var(mwd->qmd[b], n);
        if (v && v->nels)
            for_real_elements(v, [&](long at) { fn(v, at); });
    }
    for (int b = 0; b < mwd->numesh; b++) {
        const DBucdvar *v = block_var(mwd->umd[b], n);
        if (v)
            for_real_elements(v, mwd->umd[b]->mesh, [&](long at) { fn(v, at); });
    }
    for (int b = 0; b < mwd->npmesh; b++) {
        const DBmeshvar *v = block_var(mwd->pmd[b], n);
        if (v)
            for (long at = 0; at < v->nels; at++)
                fn(v, at);
    }
}

// The magnitude of element at of a variable over its ndims components, or
// over as many as it holds when it has fewer (a scalar on a 3-D mesh is its
// absolute value); false when ndims is not 1 to 3 or no component is there.
template <typename Var>
bool magnitude(const Var *v, long at, float *out)
{
    int nc = v->ndims;
    if (nc < 1 || nc > 3 || !v->vals || v->nvals < 1)
        return false;
    if (v->nvals < nc)
        nc = v->nvals;
    float sum = 0;
    for (int c = 0; c < nc; c++) {
        const float *a = static_cast<const float *>(v->vals[c]);
        if (!a)
            return false;
        sum += a[at] * a[at];
    }
    *out = nc == 1 ? std::fabs(static_cast<const float *>(v->vals[0])[at]) : std::sqrt(sum);
    return true;
}

}  // namespace

void MWD_VarRange(const MWD *mwd, int n, int comp, float *min_out, float *max_out)
{
    float mn = MWD_HUGE, mx = -MWD_HUGE;
    if (mwd)
        for_each_value(mwd, n, [&](const auto *v, long at) {
            const float *a = component(v, comp);
            if (!a)
                return;
            if (a[at] < mn)
                mn = a[at];
            if (a[at] > mx)
                mx = a[at];
        });
    if (min_out)
        *min_out = mn;
    if (max_out)
        *max_out = mx;
}

int MWD_VarMagRange(const MWD *mwd, int n, float *min_out, float *max_out)
{
    bool seen = false;
    float mn = MWD_HUGE, mx = -MWD_HUGE;
    if (mwd)
        for_each_value(mwd, n, [&](const auto *v, long at) {
            float m;
            if (!magnitude(v, at, &m))
                return;
            if (m < mn)
                mn = m;
            if (m > mx)
                mx = m;
            seen = true;
        });
    if (min_out)
        *min_out = mn;
    if (max_out)
        *max_out = mx;
    return seen ? 0 : -1;
}

namespace {

template <typename Block>
char *block_label(const Block *b, int n)
{
    if (!b)
        return nullptr;
    if (!b->vars) {
        if constexpr (!std::is_same<Block, PMD>::value)
            if (b->mat)
                return mwd_strdup(b->mat->name);
        return b->mesh ? mwd_strdup(b->mesh->name) : nullptr;
    }
    auto v = block_var(b, n);
    if (!v)
        return nullptr;
    return mwd_strdup(v->label ? v->label : v->name);
}

}  // namespace

char *MWD_GetVarLabel(const MWD *mwd, int n)
{
    if (!mwd)
        return nullptr;
    if (mwd->nqmesh > 0)
        return block_label(mwd->qmd[0], n);
    if (mwd->numesh > 0)
        return block_label(mwd->umd[0], n);
    if (mwd->npmesh > 0)
        return block_label(mwd->pmd[0], n);
    return nullptr;
}

void MWD_CalcExtents(MWD *mwd)
{
    if (!mwd)
        return;
    bool first = true;
    auto fold = [&](const float *lo, const float *hi) {
        for (int e = 0; e < 3; e++) {
            if (first || lo[e] < mwd->min_extents[e])
                mwd->min_extents[e] = lo[e];
            if (first || hi[e] > mwd->max_extents[e])
                mwd->max_extents[e] = hi[e];
        }
        first = false;
    };
    for (int b = 0; b < mwd->nqmesh; b++)
        if (mwd->qmd[b] && mwd->qmd[b]->mesh)
            fold(mwd->qmd[b]->mesh->min_extents, mwd->qmd[b]->mesh->max_extents);
    for (int b = 0; b < mwd->numesh; b++)
        if (mwd->umd[b] && mwd->umd[b]->mesh)
            fold(mwd->umd[b]->mesh->min_extents, mwd->umd[b]->mesh->max_extents);
    for (int b = 0; b < mwd->npmesh; b++)
        if (mwd->pmd[b] && mwd->pmd[b]->mesh)
            fold(mwd->pmd[b]->mesh->min_extents, mwd->pmd[b]->mesh->max_extents);
}

// ---------------------------------------------------------------------------
// Merging and renaming

namespace {

// Joins the variables of one block into its first.  The mixed values
// follow the value arrays, so that the first variable keeps one array of
// mixed values per component.
template <typename Var>
void merge_block_vars(Var **vars, int *nvars)
{
    if (!vars || *nvars <= 1)
        return;
    Var *first = vars[0];
    int total = 0;
    for (int v = 0; v < *nvars; v++)
        total += vars[v]->nvals;
    void **vals = mwd_new_array<void *>(total);
    void **mix = nullptr;
    if constexpr (mwd_has_mixvals<Var>)
        if (first->mixvals && first->mixlen > 0)
            mix = mwd_new_array<void *>(total);
    int at = 0;
    for (int v = 0; v < *nvars; v++) {
        Var *var = vars[v];
        for (int c = 0; c < var->nvals; c++, at++) {
            vals[at] = var->vals ? var->vals[c] : nullptr;
            if constexpr (mwd_has_mixvals<Var>) {
                if (mix) {
                    if (var->mixvals && var->mixlen == first->mixlen) {
                        mix[at] = var->mixvals[c];
                        var->mixvals[c] = nullptr;
                    } else {
                        mix[at] = mwd_new_array<float>(first->mixlen);
                    }
                }
            }
        }
        std::free(var->vals);
        var->vals = nullptr;
        if constexpr (mwd_has_mixvals<Var>) {
            if (var->mixvals)
                mwd_free_arrays(var->mixvals, var->nvals);
            var->mixvals = nullptr;
        }
        if (v > 0) {
            std::free(var->name);
            std::free(var->units);
            std::free(var->label);
            std::free(var);
            vars[v] = nullptr;
        }
    }
    first->vals = vals;
    first->nvals = total;
    if constexpr (mwd_has_mixvals<Var>)
        first->mixvals = mix;
    *nvars = 1;
}

}  // namespace

int MWD_MergeComponents(MWD *mwd)
{
    if (!mwd)
        return 0;
    for (int b = 0; b < mwd->nqmesh; b++)
        if (mwd->qmd[b])
            merge_block_vars(mwd->qmd[b]->vars, &mwd->qmd[b]->nvars);
    for (int b = 0; b < mwd->numesh; b++)
        if (mwd->umd[b])
            merge_block_vars(mwd->umd[b]->vars, &mwd->umd[b]->nvars);
    for (int b = 0; b < mwd->npmesh; b++)
        if (mwd->pmd[b])
            merge_block_vars(mwd->pmd[b]->vars, &mwd->pmd[b]->nvars);
    return 0;
}

namespace {

template <typename Block>
void rename_block(Block *b, const char *text)
{
    if (!b)
        return;
    if (b->nvars > 0 && b->vars) {
        for (int v = 0; v < b->nvars; v++)
            if (b->vars[v])
                mwd_set_text(&b->vars[v]->name, text);
        return;
    }
    if (b->mesh)
        mwd_set_text(&b->mesh->name, text);
    if constexpr (!std::is_same<Block, PMD>::value)
        if (b->mat)
            mwd_set_text(&b->mat->name, text);
}

}  // namespace

void MWD_SetName(MWD *mwd, const char *text)
{
    if (!mwd || !text)
        return;
    for (int b = 0; b < mwd->nqmesh; b++)
        rename_block(mwd->qmd[b], text);
    for (int b = 0; b < mwd->numesh; b++)
        rename_block(mwd->umd[b], text);
    for (int b = 0; b < mwd->npmesh; b++)
        rename_block(mwd->pmd[b], text);
}

void MAT_ZeroOrigin(DBmaterial *mat)
{
    if (!mat || mat->origin != 1)
        return;
    if (mat->mix_zone)
        for (int i = 0; i < mat->mixlen; i++)
            mat->mix_zone[i] -= 1;
    mat->origin = 0;
}
