// The multi-block records: constructors and destructors, header copies,
// material and species copies, variable ranges, labels, extents, merging
// and renaming.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/data/mwd.h"
#include "engine/data/mwd_points.h"
#include "engine/data/mwd_ucd.h"
#include "engine/data/mwd_cache.h"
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
        mwd_free_quadvar(qmd->vars[i]);
    mwd_free_quadmesh(qmd->mesh);
    mwd_free_material(qmd->mat);
    mwd_free_matspecies(qmd->matspecies);
    std::free(qmd->vars);
    std::free(qmd);
}

void UMD_Free(UMD *umd)
{
    if (!umd)
        return;
    for (int i = 0; i < umd->nvars; i++)
        mwd_free_ucdvar(umd->vars[i]);
    mwd_free_ucdmesh(umd->mesh);
    mwd_free_material(umd->mat);
    mwd_free_matspecies(umd->matspecies);
    std::free(umd->vars);
    std::free(umd);
}

void PMD_Free(PMD *pmd)
{
    if (!pmd)
        return;
    for (int i = 0; i < pmd->nvars; i++)
        mwd_free_meshvar(pmd->vars[i]);
    mwd_free_pointmesh(pmd->mesh);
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
    for (int a = 0; a < 3; a++)
        dst->origin[a] = src->origin[a];
    dst->origin_set = src->origin_set;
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

// Runs of consecutive element indexes, handed on as fn(first, count) with
// each run joined to the one before it when it follows on at once, so that
// a block without ghosts comes as one run.
template <typename Fn>
class Runs {
  public:
    explicit Runs(Fn &fn) : fn_(fn) {}
    Runs(const Runs &) = delete;
    Runs &operator=(const Runs &) = delete;
    ~Runs() { flush(); }
    void add(long first, long count)
    {
        if (count <= 0)
            return;
        if (count_ > 0 && first == first_ + count_) {
            count_ += count;
            return;
        }
        flush();
        first_ = first;
        count_ = count;
    }
    void flush()
    {
        if (count_ > 0)
            fn_(first_, count_);
        count_ = 0;
    }

  private:
    Fn &fn_;
    long first_ = 0, count_ = 0;
};

// Calls fn(first, count) over the runs of the real box's elements, in the
// order of the box (i fastest), leaving out indexes outside the values.
template <typename Fn>
void for_real_runs(const DBquadvar *v, Fn fn)
{
    QuadBox b = real_box(v);
    if (b.hi[0] < b.lo[0] || b.hi[1] < b.lo[1] || b.hi[2] < b.lo[2])
        return;
    Runs<Fn> runs(fn);
    const long row = b.hi[0] - b.lo[0] + 1;
    for (int k = b.lo[2]; k <= b.hi[2]; k++)
        for (int j = b.lo[1]; j <= b.hi[1]; j++) {
            const long start = b.lo[0] * b.stride[0] + j * b.stride[1] + k * b.stride[2];
            if (b.stride[0] == 1) {
                // The row's indexes within 0 .. nels - 1.
                const long first = std::max(start, 0L), last = std::min(start + row, static_cast<long>(v->nels));
                runs.add(first, last - first);
                continue;
            }
            for (long i = 0; i < row; i++) {
                const long at = start + i * b.stride[0];
                if (at >= 0 && at < v->nels)
                    runs.add(at, 1);
            }
        }
}

// The same over the real elements of a ucd variable: the real zones of a
// zonal one that holds a value per zone, the nodes that real zones use of
// a nodal one, every element otherwise.
template <typename Fn>
void for_real_runs(const DBucdvar *v, const DBucdmesh *m, Fn fn)
{
    const DBzonelist *zl = m ? m->zones : nullptr;
    if (v->centering == DB_ZONECENT && UM_HasGhostZones(zl) && v->nels == zl->nzones) {
        const long first = std::max(zl->min_index, 0);
        const long last = std::min(static_cast<long>(zl->max_index) + 1, static_cast<long>(v->nels));
        if (last > first)
            fn(first, last - first);
        return;
    }
    const std::vector<char> real =
        v->centering == DB_NODECENT && m && v->nels == m->nnodes ? UM_RealNodes(m) : std::vector<char>();
    if (real.empty()) {
        if (v->nels > 0)
            fn(0L, v->nels);
        return;
    }
    Runs<Fn> runs(fn);
    for (long at = 0; at < v->nels; at++)
        if (real[static_cast<std::size_t>(at)])
            runs.add(at, 1);
}

// Folds n floats into the range *mn .. *mx as a loop of
//     if (x < mn) mn = x;  if (x > mx) mx = x;
// would: NaN values are left out (no comparison with them holds), and of
// -0 and +0 the one met first stays.  Several lanes at a time, in any
// order; only the sign of a zero bound depends on the order, and that is
// settled afterwards by the first zero of the values.
void fold_range(const float *a, long n, float *mn, float *mx)
{
    float lo = MWD_HUGE, hi = -MWD_HUGE;
    long i = 0;
#ifdef __SSE2__
    if (n >= 16) {
        // _mm_min_ps(x, m) is x < m ? x : m, and _mm_max_ps(x, m) is
        // x > m ? x : m, NaN x giving m: the loop's own steps.
        __m128 lo0 = _mm_set1_ps(MWD_HUGE), lo1 = lo0, lo2 = lo0, lo3 = lo0;
        __m128 hi0 = _mm_set1_ps(-MWD_HUGE), hi1 = hi0, hi2 = hi0, hi3 = hi0;
        for (; i + 16 <= n; i += 16) {
            const __m128 x0 = _mm_loadu_ps(a + i), x1 = _mm_loadu_ps(a + i + 4), x2 = _mm_loadu_ps(a + i + 8),
                         x3 = _mm_loadu_ps(a + i + 12);
            lo0 = _mm_min_ps(x0, lo0);
            lo1 = _mm_min_ps(x1, lo1);
            lo2 = _mm_min_ps(x2, lo2);
            lo3 = _mm_min_ps(x3, lo3);
            hi0 = _mm_max_ps(x0, hi0);
            hi1 = _mm_max_ps(x1, hi1);
            hi2 = _mm_max_ps(x2, hi2);
            hi3 = _mm_max_ps(x3, hi3);
        }
        alignas(16) float l[16], h[16];
        _mm_store_ps(l, lo0);
        _mm_store_ps(l + 4, lo1);
        _mm_store_ps(l + 8, lo2);
        _mm_store_ps(l + 12, lo3);
        _mm_store_ps(h, hi0);
        _mm_store_ps(h + 4, hi1);
        _mm_store_ps(h + 8, hi2);
        _mm_store_ps(h + 12, hi3);
        for (int k = 0; k < 16; k++) {
            lo = l[k] < lo ? l[k] : lo;
            hi = h[k] > hi ? h[k] : hi;
        }
    }
#endif
    for (; i < n; i++) {
        lo = a[i] < lo ? a[i] : lo;
        hi = a[i] > hi ? a[i] : hi;
    }
    if (lo == 0 || hi == 0) {
        // A zero bound: the loop in order would have taken the first zero.
        for (long k = 0; k < n; k++)
            if (a[k] == 0) {
                if (lo == 0)
                    lo = a[k];
                if (hi == 0)
                    hi = a[k];
                break;
            }
    }
    if (lo < *mn)
        *mn = lo;
    if (hi > *mx)
        *mx = hi;
}

// Ranges of the values of one component array, and of the magnitude of a
// variable (kept with its first component when every one is kept).
constexpr int RANGE_VALUES = 0, RANGE_MAGNITUDE = 1;

// What decides which elements of a variable count towards its range, for
// the key its range is kept under: the real index box of a quad variable,
// the zone list of a ucd one with ghost zones (its arrays, when they are
// kept and so cannot change, or only its real zone numbers), the real
// points of a point variable.  False when the real elements depend on arrays that
// are not kept: such a range is worked out each time.
bool real_elements_key(const DBquadvar *v, const DBquadmesh *, MwdRangeKey *k)
{
    const QuadBox b = real_box(v);
    for (int d = 0; d < 3; d++) {
        k->args[d] = b.lo[d];
        k->args[3 + d] = b.hi[d];
        k->args[6 + d] = b.stride[d];
    }
    k->args[9] = v->nels;
    return true;
}

bool real_elements_key(const DBucdvar *v, const DBucdmesh *m, MwdRangeKey *k)
{
    const DBzonelist *zl = m ? m->zones : nullptr;
    k->args[0] = v->centering;
    k->args[1] = v->nels;
    if (!UM_HasGhostZones(zl))
        return true;
    k->args[2] = zl->min_index;
    k->args[3] = zl->max_index;
    k->args[4] = zl->nzones;
    if (v->centering == DB_ZONECENT && v->nels == zl->nzones)
        return true;
    if (!MWD_CacheShared(zl->nodelist) || !MWD_CacheShared(zl->shapecnt) || !MWD_CacheShared(zl->shapesize) ||
        (zl->shapetype && !MWD_CacheShared(zl->shapetype)))
        return false;
    k->args[5] = reinterpret_cast<long>(zl->nodelist);
    k->args[6] = zl->lnodelist;
    k->args[7] = zl->nshapes;
    k->args[8] = m->nnodes;
    return true;
}

// The points of a point variable that count: the real points of a value
// per point, every value otherwise.
PointRange real_points(const DBmeshvar *v, const DBpointmesh *m)
{
    return m && v->nels == m->nels ? PM_RealPoints(m) : PointRange{0, v->nels};
}

bool real_elements_key(const DBmeshvar *v, const DBpointmesh *m, MwdRangeKey *k)
{
    const PointRange r = real_points(v, m);
    k->args[0] = v->nels;
    k->args[1] = r.first;
    k->args[2] = r.count;
    return true;
}

// The range of variable n of a block over its real elements, kept with
// `array` (its first value array) when that is kept: fold(var, first,
// count, &mn, &mx) folds the elements first .. first + count - 1 into the
// range, false when the variable gives no value (it lacks the component).
// how tells what fold works out (and for which component); *seen tells
// whether any element gave a value.
template <typename Block, typename Fold>
void block_range(const Block *b, int n, int how, const void *array, Fold fold, float *mn, float *mx, bool *seen)
{
    *mn = MWD_HUGE;
    *mx = -MWD_HUGE;
    *seen = false;
    const auto *v = block_var(b, n);
    if (!v)
        return;
    MwdRangeKey key = {};
    key.how = how;
    if (how == RANGE_MAGNITUDE) {
        // Which components the magnitude is of.
        key.args[10] = v->ndims;
        key.args[11] = v->nvals;
        for (int c = 0; c < 3 && v->vals && c < v->nvals; c++)
            key.args[12 + c] = reinterpret_cast<long>(v->vals[c]);
    }
    const bool keyed = MWD_CacheShared(array) && real_elements_key(v, b->mesh, &key);
    if (keyed && mwd_cache_find_range(array, key, mn, mx, seen))
        return;
    auto take = [&](long first, long count) {
        if (count > 0 && fold(v, first, count, mn, mx))
            *seen = true;
    };
    if constexpr (std::is_same<Block, QMD>::value) {
        if (v->nels)
            for_real_runs(v, take);
    } else if constexpr (std::is_same<Block, UMD>::value) {
        for_real_runs(v, b->mesh, take);
    } else {
        // The real points of a value per point; every value otherwise.
        const PointRange r = real_points(v, b->mesh);
        take(r.first, r.count);
    }
    if (keyed)
        mwd_cache_keep_range(array, key, *mn, *mx, *seen);
}

// The range over all blocks: block_range of each, folded.
template <typename Fn, typename ArrayOf>
bool var_range(const MWD *mwd, int n, int how, ArrayOf array_of, Fn fn, float *min_out, float *max_out)
{
    float mn = MWD_HUGE, mx = -MWD_HUGE;
    bool any = false;
    auto fold = [&](const auto *b) {
        const auto *v = block_var(b, n);
        float lo, hi;
        bool seen;
        block_range(b, n, how, v ? array_of(v) : nullptr, fn, &lo, &hi, &seen);
        if (!seen)
            return;
        any = true;
        mn = std::min(mn, lo);
        mx = std::max(mx, hi);
    };
    if (mwd) {
        for (int b = 0; b < mwd->nqmesh; b++)
            fold(mwd->qmd[b]);
        for (int b = 0; b < mwd->numesh; b++)
            fold(mwd->umd[b]);
        for (int b = 0; b < mwd->npmesh; b++)
            fold(mwd->pmd[b]);
    }
    if (min_out)
        *min_out = mn;
    if (max_out)
        *max_out = mx;
    return any;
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
    var_range(
        mwd, n, RANGE_VALUES, [&](const auto *v) -> const void * { return component(v, comp); },
        [&](const auto *v, long first, long count, float *mn, float *mx) {
            const float *a = component(v, comp);
            if (!a)
                return false;
            fold_range(a + first, count, mn, mx);
            return true;
        },
        min_out, max_out);
}

int MWD_VarMagRange(const MWD *mwd, int n, float *min_out, float *max_out)
{
    const bool seen = var_range(
        mwd, n, RANGE_MAGNITUDE,
        [](const auto *v) -> const void * {
            // Kept with the first component only when every one is kept.
            for (int c = 0; v->vals && c < v->nvals; c++)
                if (!MWD_CacheShared(v->vals[c]))
                    return nullptr;
            return v->vals && v->nvals > 0 ? v->vals[0] : nullptr;
        },
        [](const auto *v, long first, long count, float *mn, float *mx) {
            for (long at = first; at < first + count; at++) {
                float value;
                if (!magnitude(v, at, &value))
                    return false;
                if (value < *mn)
                    *mn = value;
                if (value > *mx)
                    *mx = value;
            }
            return true;
        },
        min_out, max_out);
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

namespace {

// n coordinates of the block's type moved by d, into an array of the
// block's own.
void shift_coords(void *&coords, int datatype, long n, double d)
{
    if (!coords || n <= 0 || d == 0)
        return;
    void *to = mwd_result_array(coords);
    if (datatype == DB_DOUBLE) {
        const double *from = static_cast<const double *>(coords);
        double *out = static_cast<double *>(to);
        for (long k = 0; k < n; k++)
            out[k] = from[k] + d;
    } else {
        const float *from = static_cast<const float *>(coords);
        float *out = static_cast<float *>(to);
        for (long k = 0; k < n; k++)
            out[k] = static_cast<float>(from[k] + d);
    }
    if (to != coords) {
        mwd_release_values(coords);
        coords = to;
    }
}

void shift_extents(float *min, float *max, const double *shift, int axes)
{
    for (int a = 0; a < axes; a++) {
        min[a] = static_cast<float>(min[a] + shift[a]);
        max[a] = static_cast<float>(max[a] + shift[a]);
    }
}

// Data lying farther from 0 than this many times its size along an axis
// is placed relative to an origin near it: floats of the coordinates
// themselves would keep less than about a ten-thousandth of its size.
constexpr double FAR_FROM_ORIGIN = 1000;

}  // namespace

void MWD_Shift(MWD *mwd, const double shift[3])
{
    if (!mwd || (mwd->nspace != 2 && mwd->nspace != 3))
        return;
    const int axes = mwd->nspace;
    bool none = true;
    for (int a = 0; a < axes; a++)
        none = none && shift[a] == 0;
    if (none)
        return;
    // A mesh's coordinates, count(m, a) of them on axis a, and its extents.
    auto shift_mesh = [&](auto *m, auto count) {
        if (!m)
            return;
        for (int a = 0; a < axes && a < m->ndims; a++)
            shift_coords(m->coords[a], m->datatype, count(m, a), shift[a]);
        shift_extents(m->min_extents, m->max_extents, shift, axes);
    };
    for (int b = 0; b < mwd->nqmesh; b++)
        shift_mesh(mwd->qmd[b] ? mwd->qmd[b]->mesh : nullptr, [](const DBquadmesh *m, int a) {
            return m->coordtype == DB_COLLINEAR ? m->dims[a] : m->nnodes;
        });
    for (int b = 0; b < mwd->numesh; b++)
        shift_mesh(mwd->umd[b] ? mwd->umd[b]->mesh : nullptr, [](const DBucdmesh *m, int) { return m->nnodes; });
    for (int b = 0; b < mwd->npmesh; b++)
        shift_mesh(mwd->pmd[b] ? mwd->pmd[b]->mesh : nullptr, [](const DBpointmesh *m, int) { return m->nels; });
    shift_extents(mwd->min_extents, mwd->max_extents, shift, axes);
    if (mwd->full_extents_set)
        for (int a = 0; a < axes; a++)
            for (int k = 2 * a; k < 2 * a + 2; k++)
                mwd->full_extents[k] = static_cast<float>(mwd->full_extents[k] + shift[a]);
    mwd->origin_set = 0;
    for (int a = 0; a < 3; a++) {
        if (a < axes)
            mwd->origin[a] -= shift[a];
        mwd->origin_set = mwd->origin_set || mwd->origin[a] != 0;
    }
}

double MWD_AxisOrigin(double lo, double hi)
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

int MWD_PlaceNearOrigin(MWD *mwd)
{
    if (!mwd || mwd->origin_set || (mwd->nspace != 2 && mwd->nspace != 3))
        return 0;
    double shift[3] = {0, 0, 0};
    bool any = false;
    for (int a = 0; a < mwd->nspace; a++) {
        shift[a] = -MWD_AxisOrigin(mwd->min_extents[a], mwd->max_extents[a]);
        any = any || shift[a] != 0;
    }
    if (!any)
        return 0;
    MWD_Shift(mwd, shift);
    return 1;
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
