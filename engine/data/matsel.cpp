// Material selection of 2-D data and material volume fractions.  Values
// of unselected materials are replaced by a fill value (the smallest value
// of the selected materials over all blocks, so that they fall below the
// colour range); mixed zones are resolved per material.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/expr.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/data/mwd_checks.h"

// Overwrites values outside a material selection, and builds volume-fraction variables from
// material data. MWD_Matsel works in two passes: it first gathers fill values over the quad and
// ucd blocks, then writes them through Q_Matsel_2D and UV_Matsel2D; the first pass must finish
// before any write, since it reads the values the second replaces. MWD_MatVF instead gives blocks
// without variables a single new one. Both entry points call MWD_Unshare before changing anything.
// The code shares one encoding: a negative zone entry m starts a mix chain at index -m - 1, and
// mix_next holds one-based links.
int MirAlgorithm = 0;
int MirSubdiv = 1;
int MirIterations = 0;
float MirVF = 0.501f;

namespace {

bool selected(int m, const int *mats, int count)
{
    for (int i = count - 1; i >= 0; i--)
        if (mats[i] == m)
            return true;
    return false;
}

// Selected entries of a mixed zone's chain, and the last one's index.
int chain_selected(const DBmaterial *mat, int entry, const int *mats, int count, int *which)
{
    int n = 0;
    // A negative entry encodes a zero-based position: -1 starts at index 0 and -5 at index 4.
    long k = -static_cast<long>(entry) - 1;
    // The range test ends the walk on a bad link, and the step limit ends it on a chain that loops
    // back on itself.
    for (int steps = 0; k >= 0 && k < mat->mixlen && steps < mat->mixlen; steps++) {
        for (int i = 0; i < count; i++)
            if (mat->mix_mat[k] == mats[i]) {
                n++;
                *which = static_cast<int>(k);
            }
        // Links are one-based, so a link of 0 becomes -1 and ends the chain.
        k = mat->mix_next[k] - 1;
    }
    return n;
}

// Centering is read from the alignment along the first axis: nonzero means zone-centred. A 2-D
// variable with align[0] zero but align[1] nonzero fits neither this test nor the nodal one.
bool is_2d_zonal(const DBquadvar *v) { return v->ndims == 2 && v->align[0] != 0.0f; }
bool is_2d_nodal(const DBquadvar *v) { return v->ndims == 2 && v->align[0] == 0.0f && v->align[1] == 0.0f; }

// Looks up a zone's material entry through the strides. INT32_MIN marks a position outside the
// material array; callers must test for it before treating a negative entry as a mix chain.
int mat_entry(const DBmaterial *mat, int i, int j)
{
    if (i < 0 || j < 0 || i >= mat->dims[0] || j >= mat->dims[1])
        return INT32_MIN;
    return mat->matlist[static_cast<long>(i) * mat->stride[0] + static_cast<long>(j) * mat->stride[1]];
}

// A zone whose material (or mix chain) holds a selected material;
// clean_only: mixed zones never qualify.
bool zone_qualifies(const DBmaterial *mat, int i, int j, const int *mats, int count, bool clean_only)
{
    int m = mat_entry(mat, i, j);
    if (m == INT32_MIN)
        return false;
    if (m >= 0)
        return selected(m, mats, count);
    if (clean_only || mat->mixlen <= 0)
        return false;
    // MixHasMat returns 0 when it finds a material, so the comparison turns that into true.
    return MixHasMat(mats, count, mat->mix_mat, mat->mix_next, -m - 1, mat->mixlen) == 0;
}

// A node of a nodal variable whose real zones around it include one that
// qualifies; ghost zones (outside the real node range) never count.
bool node_qualifies(const DBquadvar *var, const DBmaterial *mat, int i, int j, const int *mats, int count,
                    bool clean_only)
{
    // The four zones that meet at a node: node (2, 3) touches zones (2, 3), (1, 3), (1, 2) and (2,
    // 2).
    static const int around[4][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};
    for (const auto &d : around) {
        const int a = i + d[0], b = j + d[1];
        // Zones are one fewer than nodes along an axis, so real nodes min to max enclose zones min
        // to max - 1; hence the strict upper comparison.
        if (a >= var->min_index[0] && a < var->max_index[0] && b >= var->min_index[1] && b < var->max_index[1] &&
            zone_qualifies(mat, a, b, mats, count, clean_only))
            return true;
    }
    return false;
}

// Addresses component c as float without checking bounds, so i and j must lie within the
// variable's dims.
float &qv_at(DBquadvar *v, int c, int i, int j)
{
    return static_cast<float *>(v->vals[c])[static_cast<long>(i) * v->stride[0] + static_cast<long>(j) * v->stride[1]];
}

}  // namespace

// Checks that a window's species selection agrees with its material selection. Returns 0 when they
// can be used together and -1 otherwise; a window without state gives -1 without a message.
int CheckMatsel(int window)
{
    const DisplayDBState *st = MWD_WindowState(window);
    if (!st)
        return -1;
    // There is no conflict unless both selections name materials. Past this point both lists are
    // non-empty, which the element accesses below depend on.
    if (st->allmats || st->mats.empty() || st->specmats.empty())
        return 0;
    if (st->mats.size() > 1) {
        ErrorMsg("(CheckMatsel) -- Can select species only if 1 or no material referenced in material selection");
        return -1;
    }
    if (st->specmats.size() > 1) {
        ErrorMsg("(CheckMatsel) -- More than 1 material can be referenced in species selection only if there is no "
                 "material selection");
        return -1;
    }
    if (st->specmats[0] != st->mats[0]) {
        ErrorMsg("(CheckMatsel) -- Material referenced in species selection must match material referenced in "
                 "material selection");
        return -1;
    }
    return 0;
}

// Walks a mix chain from the zero-based index start and returns 0 as soon as a listed material
// appears. It returns -1 when none does or an array is absent, so the result must not be used as a
// truth value.
int MixHasMat(const int *mats, int count, const int *mix_mat, const int *mix_next, int start, int mixlen)
{
    if (!mats || count <= 0 || !mix_mat || !mix_next)
        return -1;
    long k = start;
    for (int steps = 0; k >= 0 && k < mixlen && steps < mixlen; steps++) {
        for (int i = count - 1; i >= 0; i--)
            if (mix_mat[k] == mats[i])
                return 0;
        k = mix_next[k] - 1;
    }
    return -1;
}

// Finds the range of a scalar zonal variable over the selected materials within the real index
// range. Returns -1 for unsuitable input and -2 when no zone counted; in the latter case the
// outputs hold the inverted start values and must not be used as a range.
int QV_ZonalRange(const DBquadvar *var, const DBmaterial *mat, const int *mats, int count, float *min_out,
                  float *max_out)
{
    if (!var || !mat || !is_2d_zonal(var) || var->nvals > 1 || var->datatype != DB_FLOAT)
        return -1;
    float lo = MWD_HUGE, hi = -MWD_HUGE;
    bool any = false;
    // The cast only lets qv_at be shared with the writing code; this function does not modify the
    // variable.
    DBquadvar *v = const_cast<DBquadvar *>(var);
    for (int j = var->min_index[1]; j <= var->max_index[1]; j++)
        for (int i = var->min_index[0]; i <= var->max_index[0]; i++) {
            int m = mat_entry(mat, i, j);
            if (m == INT32_MIN)
                continue;
            float value;
            bool counts = false;
            value = qv_at(v, 0, i, j);
            if (m >= 0) {
                counts = selected(m, mats, count);
            } else if (var->mixvals && var->mixvals[0] && var->mixlen > 0) {
                int which = -1;
                // With per-material values present, a mixed zone counts only if exactly one
                // selected material is in its chain, and then with that material's own value. For
                // a zone mixing 2 and 5 under selection {2}, the value stored for 2 is used, not
                // the zone's.
                if (chain_selected(mat, m, mats, count, &which) == 1 && which < var->mixlen) {
                    value = static_cast<const float *>(var->mixvals[0])[which];
                    counts = true;
                }
            } else {
                int which;
                // Without per-material values the zone's own value stands for whatever selected
                // materials it contains.
                counts = chain_selected(mat, m, mats, count, &which) > 0;
            }
            if (!counts)
                continue;
            any = true;
            lo = value < lo ? value : lo;
            hi = value > hi ? value : hi;
        }
    *min_out = lo;
    *max_out = hi;
    return any ? 0 : -2;
}

// Computes a range per component, so mins and maxs need room for nvals entries. Only nodes beside
// a clean selected zone contribute, whereas QV_MatselNodal also keeps nodes beside mixed zones
// holding a selected material. Returns -2 when no node contributes.
int QV_NodalRange(const DBquadvar *var, const DBmaterial *mat, const int *mats, int count, float *mins, float *maxs)
{
    if (!var || !mat || !is_2d_nodal(var) || var->datatype != DB_FLOAT)
        return -1;
    bool any = false;
    DBquadvar *v = const_cast<DBquadvar *>(var);
    for (int c = 0; c < var->nvals; c++) {
        mins[c] = MWD_HUGE;
        maxs[c] = -MWD_HUGE;
    }
    for (int j = var->min_index[1]; j <= var->max_index[1]; j++)
        for (int i = var->min_index[0]; i <= var->max_index[0]; i++) {
            if (!node_qualifies(var, mat, i, j, mats, count, true))
                continue;
            any = true;
            for (int c = 0; c < var->nvals; c++) {
                float x = qv_at(v, c, i, j);
                mins[c] = x < mins[c] ? x : mins[c];
                maxs[c] = x > maxs[c] ? x : maxs[c];
            }
        }
    if (!any)
        return -2;
    // Vector components report a minimum of 0, which makes the fill of an unselected node a zero
    // vector rather than a made-up direction.
    if (var->nvals > 1)
        for (int c = 0; c < var->nvals; c++)
            mins[c] = 0;
    return 0;
}

// Rewrites component 0 in place over the full dims, ghost zones included, while QV_ZonalRange
// reads only the real index range.
int QV_MatselZonal(DBquadvar *var, const DBmaterial *mat, const int *mats, int count, float fill)
{
    if (!var || !mat || !is_2d_zonal(var))
        return -1;
    for (int j = 0; j < var->dims[1]; j++)
        for (int i = 0; i < var->dims[0]; i++) {
            int m = mat_entry(mat, i, j);
            // Zones beyond the material array have no material to judge by and keep their value.
            if (m == INT32_MIN)
                continue;
            float &x = qv_at(var, 0, i, j);
            if (m >= 0) {
                if (!selected(m, mats, count))
                    x = fill;
            } else if (mat->mixlen > 0) {
                int which = -1;
                // Three outcomes for a mixed zone: no selected material gives the fill, exactly
                // one gives that material's own value if stored, and several leave the zone's
                // value as it is.
                int n = chain_selected(mat, m, mats, count, &which);
                if (n == 0)
                    x = fill;
                else if (n == 1 && var->mixvals && var->mixvals[0] && which < var->mixlen)
                    x = static_cast<const float *>(var->mixvals[0])[which];
            } else {
                // A negative entry without any mix data cannot be resolved, so the zone counts as
                // unselected.
                x = fill;
            }
        }
    return 0;
}

// Fills each node that touches no qualifying real zone, including ghost nodes away from the real
// zones.
int QV_MatselNodal(DBquadvar *var, const DBmaterial *mat, const int *mats, int count, const float *fills)
{
    if (!var || !mat || !is_2d_nodal(var) || var->datatype != DB_FLOAT)
        return -1;
    for (int j = 0; j < var->dims[1]; j++)
        for (int i = 0; i < var->dims[0]; i++)
            if (!node_qualifies(var, mat, i, j, mats, count, false))
                for (int c = 0; c < var->nvals; c++)
                    qv_at(var, c, i, j) = fills[c < 3 ? c : 2];
    return 0;
}

// Applies the selection to each variable of one 2-D quad block, choosing the routine by centering.
// It stops at the first failure, when earlier variables have already been changed.
int Q_Matsel_2D(QMD *qmd, const int *mats, int count, float zone_fill, const float *node_fills)
{
    if (!qmd || !qmd->mesh || qmd->mesh->ndims != 2 || QMD_CheckDims(qmd) != 0 || !qmd->mat)
        return -1;
    for (int v = 0; v < qmd->nvars; v++) {
        DBquadvar *var = qmd->vars[v];
        // A variable that is neither nodal nor zonal goes to QV_MatselZonal, which refuses it with
        // -1.
        int r = is_2d_nodal(var) ? QV_MatselNodal(var, qmd->mat, mats, count, node_fills)
                                 : QV_MatselZonal(var, qmd->mat, mats, count, zone_fill);
        if (r != 0) {
            ErrorMsg("(Q_Matsel_2D) -- Error selecting materials for quad variable");
            return -1;
        }
    }
    return 0;
}

namespace {

// The real zones of a 2-D ucd block that hold a selected material (clean,
// or mixed with one in the chain), and the nodes of those zones.
void ucd_selected(const UMD *umd, const int *mats, int count, std::vector<char> *zone_ok, std::vector<char> *node_ok)
{
    const DBmaterial *mat = umd->mat;
    const DBzonelist *zl = umd->mesh->zones;
    int nz = zl->nzones;
    // Flags start at 0, so zones outside the real range or beyond the material list count as
    // unselected and later receive the fill.
    zone_ok->assign(nz > 0 ? nz : 0, 0);
    // The upper limit combines the real range, the zone count and the material length, so that
    // neither matlist nor the flags are read past their end.
    for (int z = std::max(zl->min_index, 0); z <= zl->max_index && z < nz && z < mat->dims[0]; z++) {
        int m = mat->matlist[z];
        (*zone_ok)[z] = m >= 0 ? selected(m, mats, count)
                               : mat->mixlen > 0 && MixHasMat(mats, count, mat->mix_mat, mat->mix_next, -m - 1, mat->mixlen) == 0;
    }
    // A node is kept if at least one selected zone uses it; nodes on the border between selected
    // and unselected zones therefore keep their values.
    int nn = umd->mesh->nnodes;
    node_ok->assign(nn > 0 ? nn : 0, 0);
    mwd_for_each_zone(zl->nodelist, zl->lnodelist, zl->shapecnt, zl->shapesize, zl->shapetype,
                      zl->nshapes,
                      [&](int z, const int *nodes, int size) {
                          if (z >= nz || !(*zone_ok)[z])
                              return;
                          // Node numbers outside the mesh are skipped so that a damaged node list
                          // cannot write past the flags.
                          for (int q = 0; q < size; q++)
                              if (nodes[q] >= 0 && nodes[q] < nn)
                                  (*node_ok)[nodes[q]] = 1;
                      });
}

}  // namespace

// The 2-D selection of a ucd block: zone values of unselected materials
// and node values touching no selected zone become the fills.
int UV_Matsel2D(UMD *umd, const int *mats, int count, float zone_fill, const float *node_fills)
{
    // Unlike the quad path, a mixed zone holding a selected material keeps its zone value; no
    // per-material value is looked up.
    if (!umd || !umd->mesh || !umd->mat || !umd->mesh->zones)
        return -1;
    std::vector<char> zone_ok, node_ok;
    ucd_selected(umd, mats, count, &zone_ok, &node_ok);
    for (int v = 0; v < umd->nvars; v++) {
        DBucdvar *var = umd->vars[v];
        bool zonal = var->centering == DB_ZONECENT;
        const std::vector<char> &ok = zonal ? zone_ok : node_ok;
        for (int c = 0; c < var->nvals; c++) {
            float *x = static_cast<float *>(var->vals[c]);
            float fill = zonal ? zone_fill : node_fills[c < 3 ? c : 2];
            // Elements beyond the shorter of the variable and its flag array are left unchanged.
            for (int n = 0; n < var->nels && n < static_cast<int>(ok.size()); n++)
                if (!ok[n])
                    x[n] = fill;
        }
    }
    return 0;
}

// Warns when selected material numbers occur nowhere in the data. The flag in the window state
// limits this to one completed check, so redrawing does not repeat the message.
void MWD_TellAbsentMaterials(const MWD *mwd, int window)
{
    DisplayDBState *st = MWD_WindowState(window);
    if (!mwd || !st || st->allmats || st->mats.empty() || st->absent_mats_told)
        return;
    std::vector<int> held;
    bool any = false;
    // Gathers the numbers one block knows. any records that at least one block has material data,
    // even if its list turns out to be empty.
    auto take = [&](const DBmaterial *m) {
        if (!m)
            return;
        any = true;
        if (m->matnos && m->nmat > 0) {
            held.insert(held.end(), m->matnos, m->matnos + m->nmat);
            return;
        }
        // Without its list of numbers a material holds those its zones name.
        const long zones = mwd_product(m->dims, m->ndims);
        // Only positive entries name a clean material: 0 is not a material number here and
        // negative entries point into the mix arrays, which are read separately below.
        for (long z = 0; m->matlist && z < zones; z++)
            if (m->matlist[z] > 0)
                held.push_back(m->matlist[z]);
        for (int k = 0; m->mix_mat && k < m->mixlen; k++)
            held.push_back(m->mix_mat[k]);
    };
    for (int b = 0; b < mwd->nqmesh; b++)
        take(mwd->qmd[b] ? mwd->qmd[b]->mat : nullptr);
    for (int b = 0; b < mwd->numesh; b++)
        take(mwd->umd[b] ? mwd->umd[b]->mat : nullptr);
    if (!any)
        return;  // a selection of materials selects nothing of such data
    // Set only after material data was found, so data without materials does not use up the one
    // check. It is set even if nothing proves absent.
    st->absent_mats_told = true;
    // Sorting is required by the binary search; duplicates from several blocks do no harm there.
    std::sort(held.begin(), held.end());
    std::vector<int> absent;
    // The second test keeps a number that was selected twice from being listed twice in the
    // message.
    for (int m : st->mats)
        if (!std::binary_search(held.begin(), held.end(), m) &&
            std::find(absent.begin(), absent.end(), m) == absent.end())
            absent.push_back(m);
    if (absent.empty())
        return;
    std::string numbers;
    for (size_t k = 0; k < absent.size(); k++)
        numbers += (k ? ", " : "") + std::to_string(absent[k]);
    if (absent.size() == 1)
        ErrorMsgf("(materials) -- Material %s is not among the materials of the data: it selects nothing.",
                  numbers.c_str());
    else
        ErrorMsgf("(materials) -- Materials %s are not among the materials of the data: they select nothing.",
                  numbers.c_str());
}

// Frees the blocks before the arrays that point to them, then clears pointers and counts so that
// later loops over mwd find nothing. mwd must not be null.
void MWD_DropBlocks(MWD *mwd)
{
    for (int b = 0; b < mwd->nqmesh; b++)
        QMD_Free(mwd->qmd[b]);
    for (int b = 0; b < mwd->numesh; b++)
        UMD_Free(mwd->umd[b]);
    std::free(mwd->qmd);
    std::free(mwd->umd);
    mwd->qmd = nullptr;
    mwd->umd = nullptr;
    mwd->nqmesh = mwd->numesh = 0;
}

// Applies a material selection to all blocks and returns 0 on success or -1 on failure. Success
// can also leave mwd without blocks, so callers must be ready for empty data. The last parameter
// is ignored.
int MWD_Matsel(MWD *mwd, const int *mats, int count, int)
{
    // The selection changes the data in place: data kept between plots
    // is copied first.
    MWD_Unshare(mwd);
    if (!mwd || (mwd->nqmesh <= 0 && mwd->numesh <= 0))
        return 0;
    // The fills begin at the largest value so that the first selected value replaces them. They
    // are shared by all blocks, giving unselected regions one common value across block borders.
    float zone_fill = MWD_HUGE;
    float node_fills[3] = {MWD_HUGE, MWD_HUGE, MWD_HUGE};
    // Whether the blocks have variables, and whether a selected zone holds
    // a value of them: the fills come from those values.
    bool values = false, selected_values = false;
    // Folds one quad variable into the shared fills. A result of -2, meaning nothing selected in
    // this variable, is no failure: it leaves the fills and selected_values alone, since another
    // block may still contribute.
    auto range_of = [&](const DBmaterial *mat, const DBquadvar *var, bool *failed) {
        *failed = false;
        values = true;
        if (is_2d_nodal(var)) {
            // At least three entries are reserved, and more when the variable has more components,
            // because QV_NodalRange writes one per component.
            std::vector<float> mins(var->nvals > 3 ? var->nvals : 3), maxs(mins.size());
            int r = QV_NodalRange(var, mat, mats, count, mins.data(), maxs.data());
            if (r == -1) {
                ErrorMsg("(MWD_Matsel) -- Error finding min/max values of node-centered variable for the active "
                         "materials");
                *failed = true;
            } else if (r == 0) {
                selected_values = true;
                for (int c = 0; c < 3 && c < var->nvals; c++)
                    node_fills[c] = mins[c] < node_fills[c] ? mins[c] : node_fills[c];
            }
        } else {
            float lo, hi;
            int r = QV_ZonalRange(var, mat, mats, count, &lo, &hi);
            if (r == -1) {
                ErrorMsg("(MWD_Matsel) -- Error finding min/max values of zone-centered variable for the active "
                         "materials");
                *failed = true;
            } else if (r == 0) {
                selected_values = true;
                zone_fill = lo < zone_fill ? lo : zone_fill;
            }
        }
    };
    for (int b = 0; b < mwd->nqmesh; b++) {
        QMD *q = mwd->qmd[b];
        for (int v = 0; q && v < q->nvars; v++) {
            bool failed;
            range_of(q->mat, q->vars[v], &failed);
            // Leaving here is still early enough that no value has been overwritten.
            if (failed)
                return -1;
        }
    }
    // The values ucd blocks keep count as well: without them a ucd block
    // alone would be filled with the largest float.
    for (int b = 0; b < mwd->numesh; b++) {
        const UMD *u = mwd->umd[b];
        // Blocks without materials or zones cannot be judged and add nothing to the fills.
        if (!u || !u->mesh || !u->mat || !u->mesh->zones)
            continue;
        std::vector<char> zone_ok, node_ok;
        ucd_selected(u, mats, count, &zone_ok, &node_ok);
        for (int v = 0; v < u->nvars; v++) {
            const DBucdvar *var = u->vars[v];
            if (!var || !var->vals)
                continue;
            const bool zonal = var->centering == DB_ZONECENT;
            const std::vector<char> &ok = zonal ? zone_ok : node_ok;
            const int n = std::min(var->nels, static_cast<int>(ok.size()));
            values = true;
            // One flagged element is enough to show that the selection is not empty, so the scan
            // stops there and is skipped for later variables.
            for (int e = 0; e < n && !selected_values; e++)
                selected_values = ok[e] != 0;
            // There is one fill for zonal data, taken from the first component, and three for
            // nodal components.
            for (int c = 0; c < var->nvals && c < (zonal ? 1 : 3); c++) {
                const float *x = static_cast<const float *>(var->vals[c]);
                if (!x)
                    continue;
                float &fill = zonal ? zone_fill : node_fills[c];
                for (int e = 0; e < n; e++)
                    if (ok[e])
                        // A vector's fill is the zero vector, as for quad blocks.
                        fill = std::min(fill, !zonal && var->nvals > 1 ? 0.0f : x[e]);
            }
        }
    }
    // Blocks without variables leave values false and are kept, since no fill is needed for them.
    if (values && !selected_values) {
        // Nothing to show: the fills would be the largest float.
        MWD_DropBlocks(mwd);
        return 0;
    }
    for (int b = 0; b < mwd->nqmesh; b++)
        if (Q_Matsel_2D(mwd->qmd[b], mats, count, zone_fill, node_fills) != 0) {
            // The blocks before it are changed already: the caller must
            // not take the data for a clean selection.
            mwd_error("(MWD_Matsel) -- Material selection failed in quad block %d.", b);
            return -1;
        }
    for (int b = 0; b < mwd->numesh; b++) {
        UMD *u = mwd->umd[b];
        // A block without variables has nothing to fill, and skipping it also avoids the -1 that
        // UV_Matsel2D returns for a block lacking materials.
        if (!u || u->nvars == 0)
            continue;
        if (UV_Matsel2D(u, mats, count, zone_fill, node_fills) != 0) {
            mwd_error("(MWD_Matsel) -- Material selection failed in ucd block %d.", b);
            return -1;
        }
    }
    return 0;
}

namespace {
// Zones of a block's mesh, as its material must number them.
long mesh_zones(const QMD *q)
{
    long n = 1;
    // Each axis has one zone fewer than nodes: 11 x 6 nodes give 10 * 5 = 50 zones. An axis with a
    // single node makes the count 0, so any material length then passes the check.
    for (int a = 0; a < q->mesh->ndims && a < 3; a++)
        n *= q->mesh->dims[a] > 1 ? q->mesh->dims[a] - 1 : 0;
    return n;
}
long mesh_zones(const UMD *u) { return u->mesh->zones ? u->mesh->zones->nzones : 0; }

template <typename Block>
bool material_fits(const Block *b, const char *who)
{
    // Blocks without a mesh or material have nothing to compare and pass.
    if (!b || !b->mesh || !b->mat)
        return true;
    const long length = b->mat->matlist ? mwd_product(b->mat->dims, b->mat->ndims) : 0;
    const long zones = mesh_zones(b);
    // A longer material list is accepted; only a shorter one would be read past its end. A missing
    // matlist counts as length 0.
    if (length >= zones)
        return true;
    ErrorMsgf("(%s) -- Length of material data (%ld) is inconsistent with number of zones (%ld).", who, length,
              zones);
    return false;
}
}  // namespace

// Stops at the first block that does not fit, so at most one message is printed per call. Null
// data passes.
int MWD_CheckMatLength(const MWD *mwd, const char *who)
{
    for (int b = 0; mwd && b < mwd->nqmesh; b++)
        if (!material_fits(mwd->qmd[b], who))
            return -1;
    for (int b = 0; mwd && b < mwd->numesh; b++)
        if (!material_fits(mwd->umd[b], who))
            return -1;
    return 0;
}

int MatListHas(int material, const int *list, int count)
{
    if (count < 1 || !list)
        return 0;
    // A leading -1 stands for all materials, whatever follows it in the list.
    if (list[0] == -1)
        return 1;
    return selected(material, list, count) ? 1 : 0;
}

// Writes the fraction of each zone occupied by the listed materials. matlist and values must both
// hold at least nzones entries, and the volume fractions are read as float.
int MatVF_Fill(const DBmaterial *mat, const int *list, int count, int nzones, float *values)
{
    const float *vf = static_cast<const float *>(mat->mix_vf);
    for (int n = 0; n < nzones; n++) {
        // Entry 0 gives 0 even when the list stands for all materials, because it is tested before
        // MatListHas.
        int m = mat->matlist[n];
        if (m == 0)
            values[n] = 0;
        else if (m > 0)
            values[n] = MatListHas(m, list, count) ? 1.0f : 0.0f;
        else {
            // Fractions of listed materials are added along the chain: with 2 at 0.25, 3 at 0.5
            // and 7 at 0.25, the list {2, 3} gives 0.75. Without volume fractions the sum stays 0.
            double s = 0;
            long k = -static_cast<long>(m) - 1;
            for (int steps = 0; vf && k >= 0 && k < mat->mixlen && steps < mat->mixlen; steps++) {
                if (MatListHas(mat->mix_mat[k], list, count))
                    s += vf[k];
                k = mat->mix_next[k] - 1;
            }
            values[n] = static_cast<float>(s);
        }
    }
    return 0;
}

namespace {
template <typename Block>
int matvf_checks(const Block *b)
{
    if (!b->mat) {
        ErrorMsg("No material information was found!");
        return -1;
    }
    if (!b->mesh) {
        ErrorMsg("No mesh was found!");
        return -1;
    }
    // matvf_finish replaces the variable array without freeing variables in it, so a block that
    // still has some is refused.
    if (b->nvars > 0) {
        ErrorMsg("There should be no variables!");
        return -1;
    }
    return 0;
}

// The new variable's values from the block's material; it becomes the
// block's only variable.
template <typename Block, typename Var>
int matvf_finish(Block *b, Var *v, const int *list, int count)
{
    v->vals = mwd_float_arrays(1, v->nels);
    long nmat = mwd_product(b->mat->dims, b->mat->ndims);
    // The fill stops at the shorter of material and variable, so neither array is overrun when
    // their lengths differ.
    MatVF_Fill(b->mat, list, count, static_cast<int>(nmat < v->nels ? nmat : v->nels),
               static_cast<float *>(v->vals[0]));
    // Only the pointer array is released; the new one holds v, which the block owns from here on.
    std::free(b->vars);
    b->vars = mwd_new_array<Var *>(1);
    b->vars[0] = v;
    b->nvars = 1;
    return 0;
}
}  // namespace

// Builds a zone-centred variable on the block's mesh, copying its time data and id, and leaves the
// values to matvf_finish. The mesh describes nodes, so its extents must be converted to zones
// first.
int QMD_MatVF(QMD *qmd, const int *list, int count)
{
    if (!qmd || matvf_checks(qmd) != 0)
        return -1;
    const DBquadmesh *m = qmd->mesh;
    DBquadvar *v = mwd_checked(DBAllocQuadvar());
    v->name = mwd_strdup("MatVF");
    v->cycle = m->cycle;
    v->time = m->time;
    v->dtime = m->dtime;
    v->meshid = m->id;
    v->ndims = m->ndims;
    v->major_order = m->major_order;
    for (int d = 0; d < 3; d++) {
        bool used = d < m->ndims;
        v->min_index[d] = used ? m->min_index[d] : 0;
        // 11 nodes become 10 zones, and a last real node of 10 becomes a last real zone of 9.
        // Unused axes get extent 1, so the product for nels holds in any dimension.
        v->dims[d] = used ? (m->dims[d] > 1 ? m->dims[d] - 1 : 1) : 1;
        v->max_index[d] = used ? (m->max_index[d] > 0 ? m->max_index[d] - 1 : 0) : 0;
        v->align[d] = MWD_ZONE_ALIGN;
    }
    v->stride[0] = 1;
    // The first index varies fastest: with 10 x 5 zones, zone (3, 2) lies at 3 + 2 * 10 = 23. In
    // 2-D the third stride is 0 and has no effect.
    v->stride[1] = v->dims[0];
    v->stride[2] = m->ndims > 2 ? v->dims[0] * v->dims[1] : 0;
    v->datatype = DB_FLOAT;
    v->nels = v->dims[0] * v->dims[1] * v->dims[2];
    v->nvals = 1;
    return matvf_finish(qmd, v, list, count);
}

int UMD_MatVF(UMD *umd, const int *list, int count)
{
    if (!umd || matvf_checks(umd) != 0)
        return -1;
    const DBucdmesh *m = umd->mesh;
    DBucdvar *v = mwd_checked(DBAllocUcdvar());
    v->name = mwd_strdup("MatVF");
    v->cycle = m->cycle;
    v->time = m->time;
    v->dtime = m->dtime;
    v->meshid = m->id;
    v->ndims = m->ndims;
    v->datatype = DB_FLOAT;
    v->centering = DB_ZONECENT;
    // Ucd zones are numbered in one list, so their count is the variable's length; a mesh without
    // a zone list gives an empty variable.
    v->nels = m->zones ? m->zones->nzones : 0;
    v->nvals = 1;
    return matvf_finish(umd, v, list, count);
}

// Adds the volume-fraction variable to every block, stopping at the first failure with earlier
// blocks already changed. It cannot be repeated on the same data: afterwards each block has a
// variable, which matvf_checks refuses.
int MWD_MatVF(MWD *mwd, const int *list, int count)
{
    // The data are replaced in place: data kept between plots is copied
    // first.
    MWD_Unshare(mwd);
    if (!mwd)
        return -1;
    for (int b = 0; b < mwd->nqmesh; b++)
        if (QMD_MatVF(mwd->qmd[b], list, count) != 0)
            return -1;
    for (int b = 0; b < mwd->numesh; b++)
        if (UMD_MatVF(mwd->umd[b], list, count) != 0)
            return -1;
    return 0;
}
