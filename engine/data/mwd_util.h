// Helpers of the multi-block data, for the data layer and the layers that
// build blocks above it (material interfaces and selections, slices):
// allocation that throws std::bad_alloc when memory runs out, text copies, the
// zone walk of ucd connectivity and the printf-style builders of messages
// and print lines.
#ifndef KVX_ENGINE_DATA_MWD_UTIL_H
#define KVX_ENGINE_DATA_MWD_UTIL_H

#include <cstddef>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "brek/brek.h"
#include "engine/data/zone_walk.h"

// n zeroed elements of size bytes from calloc; std::bad_alloc when memory
// runs out.  n of 0 still gives a (one-element) block, so a null result always
// means "no array" to the code that reads it back.
void *mwd_calloc(std::size_t n, std::size_t size);
template <typename T>
T *mwd_new_array(std::size_t n)
{
    return static_cast<T *>(mwd_calloc(n, sizeof(T)));
}
// A copy of n elements (none for no source or n <= 0).
void *mwd_dup(const void *src, long n, std::size_t size);
template <typename T>
T *mwd_dup_array(const T *src, long n)
{
    return static_cast<T *>(mwd_dup(src, n, sizeof(T)));
}
// A record from a Brek allocator; std::bad_alloc when it gives none.
void *mwd_checked_record(void *record);
template <typename T>
T *mwd_checked(T *record)
{
    return static_cast<T *>(mwd_checked_record(record));
}
// A malloc'ed copy of the text (none for none); std::bad_alloc when memory
// runs out.
char *mwd_strdup(const char *text);
// Replaces *slot by a copy of text, freeing the old one.
void mwd_set_text(char **slot, const char *text);

// printf into a std::string.
std::string mwd_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// ErrorMsg of a formatted text (no length limit); names given to %s are
// shown as ShownText shows them (engine/shell/messages.h), as in mwd_info.
void mwd_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// InfoMsg of a formatted text.
void mwd_info(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Product of dims[0..ndims-1] (a negative dimension counts as 0); 0 for
// ndims < 1.
long mwd_product(const int *dims, int ndims);

// Walks the zones (or faces) of shape groups: fn(zone number, its nodes,
// node count) for every zone of the groups that lie within lnodelist
// entries (a polyhedron's nodes are its distinct ones); the walk stops at
// the first group that would run past them.  shapetype: the zone list's
// shape types, none for a face list.  Returns the number of zones visited.
template <typename Fn>
int mwd_for_each_zone(const int *nodelist, int lnodelist, const int *shapecnt,
                      const int *shapesize, const int *shapetype, int nshapes, Fn fn)
{
    if (!nodelist || !shapecnt || !shapesize)
        return 0;
    return static_cast<int>(for_each_zone(
        ZoneWalk(nodelist, lnodelist, nshapes, shapecnt, shapesize, shapetype),
        [&](long zone, const int *nodes, int size) { fn(static_cast<int>(zone), nodes, size); }));
}

// Volume fraction of material in a zone whose matlist entry is given,
// following the mix chain for at most mixlen entries; *mixed tells whether
// the zone is mixed.
float mwd_volume_fraction(int material, int zone_entry, const int *mix_next, const int *mix_mat,
                          const float *mix_vf, int mixlen, bool *mixed);
// The mean of zone values at each of nnodes nodes: zone z has the value
// zone_values[index ? index[z] : z] when that lies below nvalues, nodes
// outside 0..nnodes-1 are passed over, the node list is read for at most
// lnodelist entries.  counts: scratch of nnodes ints, or none.
void mwd_zone_to_node(const float *zone_values, long nvalues, const int *index,
                      const int *nodelist, long lnodelist, const int *shapecnt,
                      const int *shapesize, const int *shapetype, int nshapes, int nnodes,
                      int *counts, float *out);

// The read-mixed-material flag as MWD_SetReadMixMat left it.
int mwd_read_mix_mat(void);

// Free an array of n arrays and the array itself.
void mwd_free_arrays(void **arrays, int n);

// n float arrays of len values each (an array of n pointers).
void **mwd_float_arrays(int n, long len);
// n arrays of len floats that the caller fills whole: large arrays come
// unzeroed and advised for huge pages, so that writing them costs a page
// fault per 2 MB instead of one per 4 KB.  Freed with free() like the others.
void **mwd_filled_float_arrays(int n, long len);

// Frees a block's variables and gives it the one variable v.
template <typename Block, typename Var>
void mwd_set_single_var(Block *b, Var *v, void (*free_var)(Var *))
{
    for (int i = 0; i < b->nvars; i++)
        free_var(b->vars[i]);
    std::free(b->vars);
    b->vars = mwd_new_array<Var *>(1);
    b->vars[0] = v;
    b->nvars = 1;
}

// n arrays of len floats: copies of the given arrays (zeroed where the list
// or an array is absent).
void **mwd_copy_float_arrays(void *const *arrays, int n, long len);

// Point variables carry no mixed values.
template <typename Var>
constexpr bool mwd_has_mixvals = !std::is_same<Var, DBmeshvar>::value;

// The header fields that quad, ucd and point variables share (from a
// variable of any of the three kinds to one of any kind).
template <typename Dst, typename Src>
void mwd_copy_var_fields(Dst *dst, const Src *src)
{
    dst->id = src->id;
    dst->cycle = src->cycle;
    dst->meshid = src->meshid;
    dst->datatype = src->datatype;
    dst->nels = src->nels;
    dst->nvals = src->nvals;
    dst->ndims = src->ndims;
    dst->origin = src->origin;
    dst->time = src->time;
    dst->dtime = src->dtime;
}

// What a deep copy adds to a copied header: the texts, the value arrays
// and, when both kinds have them and mixlen > 0, the mixed-value arrays.
template <typename Dst, typename Src>
void mwd_copy_var_data(Dst *dst, const Src *src)
{
    dst->name = mwd_strdup(src->name);
    dst->units = mwd_strdup(src->units);
    dst->label = mwd_strdup(src->label);
    dst->vals = mwd_copy_float_arrays(src->vals, src->nvals, src->nels);
    if constexpr (mwd_has_mixvals<Dst> && mwd_has_mixvals<Src>)
        dst->mixvals = src->mixlen > 0 ? mwd_copy_float_arrays(src->mixvals, src->nvals, src->mixlen)
                                       : nullptr;
}

// Adds component d of a displacement (nvals arrays of nels values) to the
// coordinate array d of npoints values, for d below naxes; false after the
// message when the displacement has too few components or values.
bool mwd_displace(void *const *coords, int naxes, int npoints, void *const *vals, int nvals,
                  int nels);

// Names of the coordinate variables of axes 0, 1, 2.
extern const char *const MWD_COORD_NAMES[3];
// Name of a constant variable: "%f", "{%f,%f}", "{%f,%f,%f}", empty for
// other counts.
std::string mwd_const_name(const float *values, int count);

// A new variable that the constant and coordinate operators make from a
// block's mesh (quad, ucd or point): copies of the texts, the mesh's
// cycle, times, origin and id, float values, nvals zeroed arrays of nels.
template <typename Var, typename Mesh>
Var *mwd_mesh_var(Var *v, const Mesh *m, const char *name, const char *label,
                  const char *units, int nvals, int nels)
{
    v->name = mwd_strdup(name);
    v->label = mwd_strdup(label);
    v->units = mwd_strdup(units);
    v->cycle = m->cycle;
    v->time = m->time;
    v->dtime = m->dtime;
    v->origin = m->origin;
    v->meshid = m->id;
    v->datatype = DB_FLOAT;
    v->nvals = nvals;
    v->nels = nels;
    v->vals = mwd_float_arrays(nvals, nels);
    return v;
}

// The constant of count components, named by its values, with the mesh's
// first units; every value of component c is values[c].
template <typename Var, typename Mesh>
Var *mwd_const_var(Var *v, const Mesh *m, const float *values, int count, int nels)
{
    std::string name = mwd_const_name(values, count);
    mwd_mesh_var(v, m, name.c_str(), name.c_str(), m->units[0], count, nels);
    for (int c = 0; c < count; c++)
        for (int i = 0; i < nels; i++)
            static_cast<float *>(v->vals[c])[i] = values[c];
    return v;
}

// The coordinate variable of an axis: named for the axis, with the mesh's
// label and units of that axis; its one component is left zeroed.
template <typename Var, typename Mesh>
Var *mwd_coord_var(Var *v, const Mesh *m, int axis, int nels)
{
    return mwd_mesh_var(v, m, MWD_COORD_NAMES[axis], m->labels[axis], m->units[axis], 1, nels);
}

#endif
