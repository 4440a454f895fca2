/*
 * The solid of an STL frame: the facets the driver gathered during a frame,
 * welded, each face once, walls between touching closed surfaces left out,
 * edges cut on one side cut on both, and every piece wound alike and
 * outward, so that the file is a solid that readers of STL accept.  The
 * driver (stl.cpp) gathers the facets and writes the file.
 */
#ifndef KVX_RUV_DRIVERS_STL_SOLID_H
#define KVX_RUV_DRIVERS_STL_SOLID_H

#include <cstddef>
#include <new>
#include <vector>

/* Memory for the large arrays of a frame: blocks of 2 MB and more are
 * aligned to huge pages and advised for them, so that fresh memory is
 * filled with a page fault per 2 MB rather than per 4 KB.  Null when
 * memory is exhausted. */
void *stl_large_alloc(std::size_t bytes);
void stl_large_free(void *p);

template <class T>
struct StlLarge {
    typedef T value_type;
    StlLarge() = default;
    template <class U>
    StlLarge(const StlLarge<U> &)
    {
    }
    T *allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        if (void *p = stl_large_alloc(n * sizeof(T)))
            return static_cast<T *>(p);
        throw std::bad_alloc();
    }
    void deallocate(T *p, std::size_t) { stl_large_free(p); }
};
template <class T, class U>
bool operator==(const StlLarge<T> &, const StlLarge<U> &)
{
    return true;
}
template <class T, class U>
bool operator!=(const StlLarge<T> &, const StlLarge<U> &)
{
    return false;
}

template <class T>
using StlArray = std::vector<T, StlLarge<T>>;

struct StlVec {
    double x, y, z;
};

inline StlVec sub(const StlVec &a, const StlVec &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline StlVec cross(const StlVec &a, const StlVec &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double dot(const StlVec &a, const StlVec &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

/* A facet of the frame, transformed, waiting for the end of the frame. */
struct StlFacet {
    StlVec v[3];
    StlVec n;    /* unit, or 0 */
    int source;  /* the run of elements that posted it; runs never decrease */
};

/* A facet to write: its index into the frame's facets, and whether it is
 * turned over (its last two corners swapped and its normal negated). */
struct StlWritten {
    int facet;
    bool flip;
};

/* Makes the frame's facets a solid: corners a rounding apart move onto one
 * another, and facets split at the corners of their neighbours are
 * appended to `facets`.  `written` receives the facets to write, in order.
 * Scratch memory is kept for the next frame. */
void stl_build_solid(StlArray<StlFacet> &facets, StlArray<StlWritten> &written);

/* Bytes of scratch memory that stl_build_solid keeps, and giving them
 * back. */
std::size_t stl_solid_kept(void);
void stl_release_solid(void);

/* Longest text stl_put_number writes: a sign, 309 digits, the point and 6
 * decimals. */
enum { STL_NUMBER_MAX = 320 };

/* Writes v at p as printf's "%f" writes it (six decimals, rounded to
 * nearest with ties to even, a negative sign kept on a zero) and returns
 * the end of the text; p holds STL_NUMBER_MAX chars.  Corners are one
 * vertex when their texts are alike. */
char *stl_put_number(char *p, double v);

#endif
