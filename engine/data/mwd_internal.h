// Helpers shared by the files of the multi-block data layer: allocation that
// ends the engine when memory runs out, text copies, the zone walk of ucd
// connectivity and the printf-style builders of messages and print lines.
#ifndef KVX_ENGINE_DATA_MWD_INTERNAL_H
#define KVX_ENGINE_DATA_MWD_INTERNAL_H

#include <cstddef>
#include <cstdlib>
#include <string>

#include "brek/brek.h"

// n zeroed elements of size bytes from calloc; FatalMsg when memory runs
// out.  n of 0 still gives a (one-element) block, so a null result always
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
// A record from a Brek allocator; FatalMsg when it gives none.
void *mwd_checked_record(void *record);
template <typename T>
T *mwd_checked(T *record)
{
    return static_cast<T *>(mwd_checked_record(record));
}
// A malloc'ed copy of the text (none for none); FatalMsg when memory runs out.
char *mwd_strdup(const char *text);
// Replaces *slot by a copy of text, freeing the old one.
void mwd_set_text(char **slot, const char *text);

// printf into a std::string.
std::string mwd_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// ErrorMsg of a formatted text (no length limit).
void mwd_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// InfoMsg of a formatted text.
void mwd_info(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Product of dims[0..ndims-1] (a negative dimension counts as 0); 0 for
// ndims < 1.
long mwd_product(const int *dims, int ndims);

// Walks the zones (or faces) of shape groups: fn(zone number, first node
// entry, node count) for every zone whose nodes lie within lnodelist
// entries; the walk stops at the first group that would run past them.
// Returns the number of zones visited.
template <typename Fn>
int mwd_for_each_zone(const int *nodelist, int lnodelist, const int *shapecnt,
                      const int *shapesize, int nshapes, Fn fn)
{
    if (!nodelist || !shapecnt || !shapesize)
        return 0;
    long pos = 0;
    int zone = 0;
    for (int g = 0; g < nshapes; g++) {
        int cnt = shapecnt[g], size = shapesize[g];
        if (cnt < 0 || size < 0)
            break;
        for (int z = 0; z < cnt; z++) {
            if (pos + size > lnodelist)
                return zone;
            fn(zone, nodelist + pos, size);
            pos += size;
            zone++;
        }
    }
    return zone;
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
                      const int *shapesize, int nshapes, int nnodes, int *counts, float *out);

// Free an array of n arrays and the array itself.
void mwd_free_arrays(void **arrays, int n);

// n float arrays of len values each (an array of n pointers).
void **mwd_float_arrays(int n, long len);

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

// Names of the coordinate variables of axes 0, 1, 2.
extern const char *const MWD_COORD_NAMES[3];
// Name of a constant variable: "%f", "{%f,%f}", "{%f,%f,%f}", empty for
// other counts.
std::string mwd_const_name(const float *values, int count);

#endif
