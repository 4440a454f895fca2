// Species mass fractions (the specmf operator), species selection of a
// window's plots, and volume-fraction offsets (addvf).
//
// Mixed-zone chains are walked with a bound: a chain visits at most mixlen
// entries and stops at an entry number outside 0..mixlen-1, so a broken
// file cannot loop or read past the arrays.  Species counts are looked up
// by the material's position in matnos; species indices are checked
// against the mass-fraction array.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/operators/op_util.h"
#include "engine/operators/meshops.h"
#include "engine/shell/messages.h"

namespace {

// Calls f(entry) for each entry of the chain that starts at entry `first`.
template <typename F>
void walk_chain(const DBmaterial *mat, int first, F f)
{
    // Entry numbers here are 0-origin. A mixed zone stores its first entry in matlist as a
    // negative 1-origin number, so callers pass -m - 1: a matlist value of -5 starts at entry 4.
    int e = first;
    for (int steps = 0; e >= 0 && e < mat->mixlen && steps < mat->mixlen; steps++) {
        f(e);
        if (!mat->mix_next)
            break;
        // mix_next holds 1-origin numbers, so the 0 that ends a chain becomes -1 and fails the
        // loop's e >= 0 test.
        e = mat->mix_next[e] - 1;
    }
}

// Reads one mass fraction as a double whatever the stored type. There is no range check here:
// callers compare the index with nspecies_mf first. Types other than DB_DOUBLE are read as float.
double mass_fraction(const DBmatspecies *sp, long index)
{
    if (sp->datatype == DB_DOUBLE)
        return static_cast<const double *>(sp->species_mf)[index];
    return static_cast<const float *>(sp->species_mf)[index];
}

// Species count of material m: its entry of nmatspec, found through
// matnos; 0 for a number the material does not have.
int species_count(const DBmaterial *mat, const DBmatspecies *sp, int m)
{
    if (!sp->nmatspec)
        return 0;
    // matnos and nmatspec run in parallel but each has its own length, so the search stops at the
    // shorter one.
    int n = sp->nmat < mat->nmat ? sp->nmat : mat->nmat;
    for (int j = 0; j < n; j++)
        if (mat->matnos && mat->matnos[j] == m)
            return sp->nmatspec[j];
    return 0;
}

// Volume fraction of mixed entry e, which must already lie within mixlen. Without a fraction array
// the result is 0, so a weighted sum over such a material stays 0.
double mix_vf(const DBmaterial *mat, int e)
{
    if (!mat->mix_vf)
        return 0;
    if (mat->datatype == DB_DOUBLE)
        return static_cast<const double *>(mat->mix_vf)[e];
    return static_cast<const float *>(mat->mix_vf)[e];
}

// The copy comes from malloc and belongs to the caller. Copying size() + 1 bytes brings the
// terminating null along.
char *copy_text(const std::string &text)
{
    char *s = static_cast<char *>(std::malloc(text.size() + 1));
    if (!s)
        throw std::bad_alloc();
    std::memcpy(s, text.c_str(), text.size() + 1);
    return s;
}

// Builds the variable's name from both triplets. Materials 1:3:1, species 2:2:1 and a positive
// flag give "SpecMF--mat 1:3:1--spec 2:2:1--vf true". With flag 0 the name has no vf part, even
// though Mat_SpecMF may then choose weighting by itself.
std::string specmf_name(const int *mat, const int *spec, int vf_flag)
{
    const char *format = "SpecMF--mat %d:%d:%d--spec %d:%d:%d";
    // The first snprintf only measures the text. The second writes it into a string of just that
    // length, its null landing on the string's own terminator.
    int length = std::snprintf(nullptr, 0, format, mat[0], mat[1], mat[2], spec[0], spec[1], spec[2]);
    std::string name(length > 0 ? length : 0, '\0');
    std::snprintf(&name[0], name.size() + 1, format, mat[0], mat[1], mat[2], spec[0], spec[1], spec[2]);
    if (vf_flag != 0)
        name += vf_flag > 0 ? "--vf true" : "--vf false";
    return name;
}

float *zero_floats(int n)
{
    // At least one element is asked for, because calloc of zero bytes may return null, which would
    // be taken for lack of memory.
    float *x = static_cast<float *>(std::calloc(n > 0 ? n : 1, sizeof(float)));
    if (!x)
        throw std::bad_alloc();
    return x;
}

// A block's variable list made to hold one variable; std::bad_alloc, the
// list left as it was, when it cannot.
template <typename Var>
Var **grown_to_one(Var **vars)
{
    // realloc of a null list allocates a new one. The slot's content is not set here, so the
    // caller must store the variable before the list is used.
    Var **grown = static_cast<Var **>(std::realloc(vars, sizeof(Var *)));
    if (!grown)
        throw std::bad_alloc();
    return grown;
}

// The checks common to the quad and ucd forms of specmf.
bool specmf_ready(const void *mesh, const DBmaterial *mat, const DBmatspecies *sp, int nvars)
{
    if (!sp) {
        ErrorMsg("No species information was found!");
        return false;
    }
    if (!mat) {
        ErrorMsg("No material information was found!");
        return false;
    }
    if (!mesh) {
        ErrorMsg("No mesh was found!");
        return false;
    }
    // The result becomes variable 0 of a list resized to one pointer, so variables already in the
    // list would be lost.
    if (nvars != 0) {
        ErrorMsg("There should be no variables!");
        return false;
    }
    return true;
}

}  // namespace

// Tests a value against a triplet of first, last and step. Step -1 accepts every value and ignores
// the bounds; other steps up to 1 accept the whole range; larger steps count from the first value,
// so {2, 8, 3} accepts 2, 5 and 8.
int InTriplet(int value, const int *t)
{
    if (t[2] == -1)
        return 1;
    if (value < t[0] || value > t[1])
        return 0;
    // Steps of 0 must leave here, or the remainder below would divide by zero.
    if (t[2] <= 1)
        return 1;
    return (value - t[0]) % t[2] == 0 ? 1 : 0;
}

// Writes into values[z] the summed mass fraction of the selected species over the selected
// materials of zone z. A positive matlist entry is a clean zone, a negative one starts a mixed
// chain, and 0 gives 0. The first error returns -1, with earlier zones already written and the
// rest untouched. The caller must make sure that matlist, speclist and values all hold nzones
// entries.
int Mat_SpecMF(const DBmaterial *mat, const int *mats, const DBmatspecies *sp, const int *specs,
               int nzones, float *values, int vf_flag)
{
    // With vf_flag 0, weighting depends on whether the triplet can pick more than one material.
    // {1, 3, 1} is weighted, since 3 - 1 >= 1; {2, 2, 1} is not; {1, 3, 5} is not either, as its
    // step passes 3 after the first material.
    bool by_default = mats[2] == -1 || (mats[0] < mats[1] && mats[1] - mats[0] >= mats[2]);
    bool weighted = vf_flag > 0 || (vf_flag == 0 && by_default);
    // A species index of 0 means there is no list of fractions: the material counts as a single
    // species, number 1, with mass fraction 1. It contributes only when species 1 is selected.
    bool species_one = InTriplet(1, specs) != 0;
    // Without a fraction array the limit is 0, so every lookup fails the range test instead of
    // reading through null.
    long nmf = sp->species_mf ? sp->nspecies_mf : 0;

    // Sum of the counted species of material m from species index i
    // (1-origin); false when an index falls outside the mass fractions.
    auto sum = [&](int m, int i, float weight, float *value, int zone) {
        int n = species_count(mat, sp, m);
        // A step below 1 is raised to 1, so the loop below moves forward.
        int step = specs[2] == -1 ? 1 : specs[2] < 1 ? 1 : specs[2];
        int first = specs[2] == -1 ? 1 : specs[0];
        // The end is cut to the material's species count: with 6 species, the triplet {2, 9, 3}
        // adds species 2 and 5.
        int last = specs[2] == -1 ? n : (specs[1] < n ? specs[1] : n);
        for (int s = first; s <= last; s += step) {
            // Both i and s are 1-origin, hence the two subtractions: a list starting at 11 has
            // species 3 at index 12.
            long index = static_cast<long>(i) - 1 + s - 1;
            if (s < 1 || index < 0 || index >= nmf) {
                ErrorMsgf("Species index out of range! - zone %d", zone);
                return false;
            }
            *value += static_cast<float>(mass_fraction(sp, index)) * weight;
        }
        return true;
    };

    for (int z = 0; z < nzones; z++) {
        float value = 0.0f;
        int m = mat->matlist[z];
        if (m > 0 && InTriplet(m, mats)) {
            int i = sp->speclist[z];
            // A negative index refers to the mixed species data, which contradicts the material
            // list calling this zone clean.
            if (i < 0) {
                ErrorMsgf("This is supposed to be a clean zone! - %d", z);
                return -1;
            }
            if (i == 0)
                value = species_one ? 1.0f : 0.0f;
            else if (!sum(m, i, 1.0f, &value, z))
                return -1;
        } else if (m < 0) {
            // walk_chain cannot be stopped from inside the callback, so after an error this flag
            // makes the remaining entries do nothing.
            bool ok = true;
            walk_chain(mat, -m - 1, [&](int e) {
                if (!ok || !InTriplet(mat->mix_mat[e], mats))
                    return;
                // The chain is bounded by the material's mixlen only; the species arrays have a
                // length of their own.
                if (e >= sp->mixlen || !sp->mix_speclist) {
                    ErrorMsgf("Species mixed info isn't big enough! (only %d, looking for index %d)",
                              sp->mixlen, e);
                    ok = false;
                    return;
                }
                int l = sp->mix_speclist[e];
                // Unweighted, each selected entry counts in full, so fractions of several
                // materials in one zone simply add up.
                float w = weighted ? static_cast<float>(mix_vf(mat, e)) : 1.0f;
                if (l < 0) {
                    ErrorMsgf("Can't double-dereference a mixed zone (i.e. mix_speclist[%d] < 0)! - zone %d",
                              e, z);
                    ok = false;
                } else if (l == 0) {
                    if (species_one)
                        value += w;
                } else {
                    ok = sum(mat->mix_mat[e], l, w, &value, z);
                }
            });
            if (!ok)
                return -1;
        }
        // Stored only once the whole zone has succeeded, so a failing zone leaves no partial sum
        // behind.
        values[z] = value;
    }
    return 0;
}

// Adds a zone-centred float variable to the block and then has Mat_SpecMF fill it. The variable
// starts at zero and joins the block before the coverage check and the fill, so after a failure in
// either of them it remains there.
int QMD_SpecMF(QMD *qmd, const int *mats, const int *specs, int vf_flag)
{
    if (!specmf_ready(qmd->mesh, qmd->mat, qmd->matspecies, qmd->nvars))
        return -1;
    const DBquadmesh *m = qmd->mesh;
    // Until release() below, the holder frees the variable if one of the allocations throws.
    auto owned = owned_record(DBAllocQuadvar(), DBFreeQuadvar);
    DBquadvar *v = owned.get();
    v->name = copy_text(specmf_name(mats, specs, vf_flag));
    v->datatype = DB_FLOAT;
    v->ndims = m->ndims;
    v->major_order = m->major_order;
    v->cycle = m->cycle;
    v->time = m->time;
    v->dtime = m->dtime;
    v->meshid = m->id;
    for (int i = 0; i < 3; i++) {
        bool used = i < m->ndims;
        // Mesh dims count nodes, and there is one zone fewer along each axis: 11 by 21 nodes give
        // 10 by 20 zones. Unused axes get 1, so that the product for nels still holds.
        v->dims[i] = used ? m->dims[i] - 1 : 1;
        v->min_index[i] = used ? m->min_index[i] : 0;
        v->max_index[i] = used ? m->max_index[i] - 1 : 0;
        v->align[i] = MWD_ZONE_ALIGN;
    }
    // The first axis varies fastest: 10 by 20 by 5 zones have strides 1, 10 and 200.
    v->stride[0] = 1;
    v->stride[1] = v->dims[0];
    v->stride[2] = m->ndims > 2 ? v->dims[0] * v->dims[1] : 0;
    v->origin = 0;
    v->nvals = 1;
    v->nels = v->dims[0] * v->dims[1] * v->dims[2];
    v->vals = mwd_new_array<void *>(1);
    v->vals[0] = zero_floats(v->nels);
    // The block takes the variable once it can hold it.
    qmd->vars = grown_to_one(qmd->vars);
    // The block owns the variable from here on; v remains a plain pointer to it for the fill
    // below.
    qmd->vars[0] = owned.release();
    qmd->nvars = 1;
    // The zone lists must cover every zone the variable has.
    int nzones = v->nels;
    // Only the axes the material uses enter the product, as entries of dims beyond ndims need not
    // hold 1.
    int mat_zones = qmd->mat->dims[0] * (qmd->mat->ndims > 1 ? qmd->mat->dims[1] : 1) *
                    (qmd->mat->ndims > 2 ? qmd->mat->dims[2] : 1);
    int spec_zones = qmd->matspecies->dims[0] * (qmd->matspecies->ndims > 1 ? qmd->matspecies->dims[1] : 1) *
                     (qmd->matspecies->ndims > 2 ? qmd->matspecies->dims[2] : 1);
    if (mat_zones < nzones || spec_zones < nzones || !qmd->mat->matlist || !qmd->matspecies->speclist) {
        ErrorMsg("(QMD_SpecMF) -- Material and species do not cover the mesh's zones.");
        return -1;
    }
    return Mat_SpecMF(qmd->mat, mats, qmd->matspecies, specs, nzones,
                      static_cast<float *>(v->vals[0]), vf_flag);
}

// The ucd form of QMD_SpecMF, with the same order of steps: build the variable, hand it to the
// block, check coverage, fill.
int UMD_SpecMF(UMD *umd, const int *mats, const int *specs, int vf_flag)
{
    if (!specmf_ready(umd->mesh, umd->mat, umd->matspecies, umd->nvars))
        return -1;
    const DBucdmesh *m = umd->mesh;
    auto owned = owned_record(DBAllocUcdvar(), DBFreeUcdvar);
    DBucdvar *v = owned.get();
    v->name = copy_text(specmf_name(mats, specs, vf_flag));
    v->datatype = DB_FLOAT;
    v->centering = DB_ZONECENT;
    // A mesh without a zone list gets a variable of no elements; zero_floats still returns an
    // array for it.
    v->nels = m->zones ? m->zones->nzones : 0;
    v->ndims = m->ndims;
    v->cycle = m->cycle;
    v->time = m->time;
    v->dtime = m->dtime;
    v->meshid = m->id;
    v->origin = 0;
    v->nvals = 1;
    v->vals = mwd_new_array<void *>(1);
    v->vals[0] = zero_floats(v->nels);
    umd->vars = grown_to_one(umd->vars);
    umd->vars[0] = owned.release();
    umd->nvars = 1;
    // The ucd lists are one-dimensional, so dims[0] alone is their zone count.
    if (umd->mat->dims[0] < v->nels || umd->matspecies->dims[0] < v->nels || !umd->mat->matlist ||
        !umd->matspecies->speclist) {
        ErrorMsg("(UMD_SpecMF) -- Material and species do not cover the mesh's zones.");
        return -1;
    }
    return Mat_SpecMF(umd->mat, mats, umd->matspecies, specs, v->nels,
                      static_cast<float *>(v->vals[0]), vf_flag);
}

// Handles the quad blocks first, then the ucd blocks. The first block to fail ends the run with
// -1, and the blocks before it keep their new variables. Each block must come without variables,
// so a second call on the same data is refused.
int MWD_SpecMF(MWD *mwd, const int *mats, const int *specs, int vf_flag)
{
    // The values are replaced in place: data kept between plots is copied
    // first.
    MWD_Unshare(mwd);
    // Only the first species number is tested here; Mat_SpecMF catches other numbers below 1 when
    // it reaches them.
    if (specs[0] == 0) {
        ErrorMsg("Species numbers are 1-origin.");
        return -1;
    }
    for (int n = 0; n < mwd->nqmesh; n++)
        if (QMD_SpecMF(mwd->qmd[n], mats, specs, vf_flag) == -1)
            return -1;
    for (int n = 0; n < mwd->numesh; n++)
        if (UMD_SpecMF(mwd->umd[n], mats, specs, vf_flag) == -1)
            return -1;
    return 0;
}

// Packs the bounds into triplets for MWD_SpecMF. A positive flag weights mixed entries by volume
// fraction, a negative one does not, and 0 lets the material triplet decide.
int SpecMF(MWD *mwd, int mat_beg, int mat_end, int mat_skip, int spec_beg, int spec_end,
           int spec_skip, int flag)
{
    if (!mwd)
        return -1;
    int mats[3] = {mat_beg, mat_end, mat_skip}, specs[3] = {spec_beg, spec_end, spec_skip};
    return MWD_SpecMF(mwd, mats, specs, flag);
}

// ---------------------------------------------------------------------------
// Species selection.

int validate_Matspecsel(const DBmaterial *mat, const DBmatspecies *sp, const int *mats, int nmats,
                        const int *const *species, const int *nspecies)
{
    if (!mat || !sp) {
        ErrorMsg("(validate_Matspecsel) -- material objects empty");
        return -1;
    }
    for (int k = 0; k < nmats; k++) {
        // The position in matnos, not the material number, selects the entry of nmatspec.
        // Materials numbered 10, 20, 30 have their species counts at 0, 1, 2.
        int j = -1;
        for (int i = 0; i < mat->nmat && mat->matnos; i++)
            if (mat->matnos[i] == mats[k]) {
                j = i;
                break;
            }
        if (j < 0) {
            ErrorMsgf("(validate_Matspecsel) -- species material %d does not exist", mats[k]);
            return -1;
        }
        // A material beyond the species object's own list counts as having no species, so every
        // species asked of it is refused. An empty selection still passes.
        int count = sp->nmatspec && j < sp->nmat ? sp->nmatspec[j] : 0;
        for (int n = 0; n < nspecies[k]; n++) {
            int s = species[k][n];
            if (s < 1 || s > count) {
                ErrorMsgf("(validate_Matspecsel) -- species %d does not exist in material %d", s, mats[k]);
                return -1;
            }
        }
    }
    return 0;
}

// Multiplies the block's variables in place by the mass fraction of the selected species, for
// zones and mixed entries of the listed materials. Calling it twice scales twice. Variables are
// checked and scaled one after another, so an error at a later one leaves the earlier ones scaled.
// A block without material or species data is left alone and returns 0.
int QMD_Matspecsel(QMD *qmd, const int *mats, int nmats, const int *const *species, const int *nspecies)
{
    if (!qmd || !mats || !species || !nspecies || !qmd->mat || !qmd->matspecies)
        return 0;
    const DBmaterial *mat = qmd->mat;
    const DBmatspecies *sp = qmd->matspecies;
    if (validate_Matspecsel(mat, sp, mats, nmats, species, nspecies) == -1)
        return -1;
    long nmf = sp->species_mf ? sp->nspecies_mf : 0;
    // Summed mass fraction of the selected species of list k at species
    // index i; false for an index outside the mass fractions.
    auto factor = [&](int k, int i, double *f) {
        // The sum is kept in both precisions and the species data's type picks one, so float data
        // gives a sum rounded as float. With no species selected the factor is 0, which clears the
        // material's values.
        double sd = 0;
        float sf = 0;
        for (int n = 0; n < nspecies[k]; n++) {
            long index = static_cast<long>(i) - 1 + species[k][n] - 1;
            if (index < 0 || index >= nmf)
                return false;
            sd += mass_fraction(sp, index);
            sf += static_cast<float>(mass_fraction(sp, index));
        }
        *f = sp->datatype == DB_DOUBLE ? sd : sf;
        return true;
    };
    for (int v = 0; v < qmd->nvars; v++) {
        DBquadvar *var = qmd->vars[v];
        // Such a variable is passed over before the checks below, so its shape cannot make the
        // call fail.
        if (var->use_specmf == -1000)
            continue;
        // The loop below uses one zone number z for the variable, matlist and speclist alike. That
        // holds only if rank, dimensions and strides all agree, which these checks establish.
        if (mat->ndims != var->ndims) {
            ErrorMsgf("(QMD_Matspecsel) -- Material and variable not conformable for material selection.  "
                      "(Material ndims = %d.  Variable ndims = %d)", mat->ndims, var->ndims);
            return -1;
        }
        if (var->ndims != sp->ndims) {
            ErrorMsgf("(QMD_Matspecsel) -- Material and species not conformable for species selection.  "
                      "(Material ndims = %d.  Species ndims = %d)", var->ndims, sp->ndims);
            return -1;
        }
        for (int i = 0; i < var->ndims && i < 3; i++) {
            if (mat->dims[i] != var->dims[i] || var->dims[i] != sp->dims[i]) {
                ErrorMsg("(QMD_Matspecsel) -- Material and variable not conformable for species selection.  "
                         "(Dimensions do not map correctly.)");
                return -1;
            }
            if (mat->stride[i] != var->stride[i] || var->stride[i] != sp->stride[i]) {
                ErrorMsg("(QMD_Matspecsel) -- Material and variable not conformable for species selection.  "
                         "(Striding does not map correctly.)");
                return -1;
            }
        }
        // scale and mass_fraction treat whatever is not double as float, so other types must be
        // turned away first.
        if ((var->datatype != DB_FLOAT && var->datatype != DB_DOUBLE) ||
            (sp->datatype != DB_FLOAT && sp->datatype != DB_DOUBLE)) {
            ErrorMsg("(QMD_Matspecsel) -- Unknown variable data type");
            return -1;
        }
        auto scale = [&](void *array, long at, double f) {
            if (var->datatype == DB_DOUBLE)
                static_cast<double *>(array)[at] *= f;
            else
                static_cast<float *>(array)[at] *= static_cast<float>(f);
        };
        for (int z = 0; z < var->nels; z++) {
            int m = mat->matlist[z];
            if (m >= 0) {
                for (int k = 0; k < nmats; k++) {
                    if (mats[k] != m)
                        continue;
                    double f;
                    // An index outside the fractions leaves the zone's value unscaled and is not
                    // reported as an error.
                    if (!factor(k, sp->speclist[z], &f))
                        continue;
                    for (int c = 0; c < var->nvals; c++)
                        scale(var->vals[c], z, f);
                }
            } else if (var->mixlen >= 1 && var->mixvals) {
                // In a mixed zone the per-material values in mixvals are scaled, each by the
                // factor of its own material; the zone's entry in vals stays as it was.
                walk_chain(mat, -m - 1, [&](int e) {
                    // walk_chain only keeps e within the material's mixlen, while the variable and
                    // the species data have lengths of their own.
                    if (e >= var->mixlen || !sp->mix_speclist || e >= sp->mixlen)
                        return;
                    for (int k = 0; k < nmats; k++) {
                        if (mats[k] != mat->mix_mat[e])
                            continue;
                        double f;
                        if (factor(k, sp->mix_speclist[e], &f))
                            for (int c = 0; c < var->nvals; c++)
                                scale(var->mixvals[c], e, f);
                        break;
                    }
                });
            }
        }
    }
    return 0;
}

// Decides whether a species selection goes with the materials shown. With all materials on, a
// non-empty selection applies; otherwise exactly one material must be shown and the selection must
// be for that one. Materials {2, 3} with species chosen for 2 give false.
bool SpeciesSelectionApplies(int allmats, const int *mats, int nmats, const int *specmats,
                             int nspecmats)
{
    if (nspecmats <= 0 || !specmats)
        return false;
    if (allmats)
        return true;
    return nmats == 1 && mats && nspecmats == 1 && specmats[0] == mats[0];
}

int MWD_WindowMatspecsel(MWD *mwd, const int *mats, int nmats, const int *const *species,
                         const int *nspecies, const int *allspecies)
{
    if (!mats || !species || !nspecies || nmats <= 0)
        return 0;
    // The selection changes the data in place: data kept between plots is
    // copied first.
    MWD_Unshare(mwd);
    // Materials with all their species selected are dropped here, so their values are not scaled
    // at all. The kept lists only borrow the caller's species arrays, which must last through the
    // call below.
    std::vector<int> kept_mats, kept_counts;
    std::vector<const int *> kept_lists;
    for (int k = 0; k < nmats; k++) {
        if (allspecies && allspecies[k])
            continue;
        kept_mats.push_back(mats[k]);
        kept_lists.push_back(species[k]);
        kept_counts.push_back(nspecies[k]);
    }
    if (kept_mats.empty())
        return 0;
    return MWD_Matspecsel(mwd, kept_mats.data(), static_cast<int>(kept_mats.size()), kept_lists.data(),
                          kept_counts.data());
}

// Scales in place without unsharing, so a caller whose data may be kept between plots must call
// MWD_Unshare first, as MWD_WindowMatspecsel does. Quad blocks are handled before the ucd test, so
// with both kinds present they are already scaled when -1 comes back.
int MWD_Matspecsel(MWD *mwd, const int *mats, int nmats, const int *const *species, const int *nspecies)
{
    if (!mwd || nmats <= 0 || !mats || !species || !nspecies)
        return 0;
    for (int n = 0; n < mwd->nqmesh; n++)
        if (QMD_Matspecsel(mwd->qmd[n], mats, nmats, species, nspecies) == -1)
            return -1;
    if (mwd->numesh > 0) {
        InfoMsg("(UMD_Matspecsel) -- Material species selection not implemented");
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Volume-fraction offsets.

int Mat_AddVF(DBmaterial *mat, int nzones, int material, float fraction)
{
    // A material without mixed data has no fractions to change, which counts as success.
    if (!mat || !mat->matlist || !mat->mix_vf || !mat->mix_mat)
        return 0;
    for (int z = 0; z < nzones; z++) {
        int m = mat->matlist[z];
        // Clean zones have no entry in mix_vf, so only zones with a negative matlist value are
        // followed.
        if (m >= 0)
            continue;
        walk_chain(mat, -m - 1, [&](int e) {
            if (mat->mix_mat[e] != material)
                return;
            // The offset is added as given: the result is not limited to 0..1, and the fractions
            // of the zone's other materials stay unchanged.
            if (mat->datatype == DB_DOUBLE)
                static_cast<double *>(mat->mix_vf)[e] += fraction;
            else
                static_cast<float *>(mat->mix_vf)[e] += fraction;
        });
    }
    return 0;
}

int MWD_AddVF(MWD *mwd, int material, float fraction)
{
    // The fractions change in place: data kept between plots is copied
    // first.
    MWD_Unshare(mwd);
    for (int n = 0; n < mwd->nqmesh; n++) {
        const QMD *q = mwd->qmd[n];
        const DBquadmesh *m = q->mesh;
        // Node counts become zone counts: 11 by 21 by 6 nodes give 10 * 20 * 5 = 1000 zones.
        int zones = (m->dims[0] - 1) * (m->dims[1] - 1) * (m->ndims > 2 ? m->dims[2] - 1 : 1);
        if (q->mat) {
            int listed = q->mat->dims[0] * (q->mat->ndims > 1 ? q->mat->dims[1] : 1) *
                         (q->mat->ndims > 2 ? q->mat->dims[2] : 1);
            // The smaller count keeps the reads of matlist inside the list when mesh and material
            // differ in size.
            Mat_AddVF(q->mat, zones < listed ? zones : listed, material, fraction);
        }
    }
    for (int n = 0; n < mwd->numesh; n++) {
        const UMD *u = mwd->umd[n];
        if (u->mat && u->mesh->zones) {
            int zones = u->mesh->zones->nzones;
            // The ucd material list is one-dimensional, so dims[0] is its length; again the
            // smaller count is used.
            Mat_AddVF(u->mat, zones < u->mat->dims[0] ? zones : u->mat->dims[0], material, fraction);
        }
    }
    return 0;
}

int AddVF(MWD *mwd, int material, float fraction)
{
    return mwd ? MWD_AddVF(mwd, material, fraction) : -1;
}
