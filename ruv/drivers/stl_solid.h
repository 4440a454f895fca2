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
#include <array>
#include <cstdint>
#include <new>
#include <vector>

/* Memory for the large arrays of a frame: blocks of 2 MB and more are
 * mapped on their own, aligned to huge pages and advised for them, so that
 * fresh memory is filled with a page fault per 2 MB rather than per 4 KB
 * and a block given back leaves the process at once.  Null when memory is
 * exhausted.  A block is freed with the size it was asked for. */
void *stl_large_alloc(std::size_t bytes);
void stl_large_free(void *p, std::size_t bytes);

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
    void deallocate(T *p, std::size_t n) { stl_large_free(p, n * sizeof(T)); }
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

/* Memory a frame's arrays keep for the next frame at most; a frame larger
 * than that gives each array back once it is done with it. */
const std::size_t STL_KEEP_BYTES = std::size_t(128) << 20;

/* A facet of the frame: its corners, numbers of points of the frame (of
 * vertices once the solid is built), and its unit normal (or 0), each
 * component as the file shows it (stl_pack_unit).  A unit component packs
 * in 21 bits, the three in the low 63 bits of n, so that a facet takes 20
 * bytes; a normal with a larger component (only the roundings of a
 * vanishing normal give one) is held by the frame (StlFrame::normal). */
struct StlFacet {
    int v[3];
    uint32_t n[2];

    uint64_t bits() const { return static_cast<uint64_t>(n[1]) << 32 | n[0]; }
    void set_bits(uint64_t b)
    {
        n[0] = static_cast<uint32_t>(b);
        n[1] = static_cast<uint32_t>(b >> 32);
    }
};
static_assert(sizeof(StlFacet) == 20, "a facet packs in 20 bytes");

/* The facets of a frame, transformed, waiting for its end.  Facets posted
 * by one run of surface elements, with nothing else between them, come
 * from one surface (a block's skin, a material of a block). */
struct StlFrame {
    StlArray<StlVec> point;    /* the points corners name; the vertices once built */
    StlArray<StlFacet> facet;  /* as posted */
    StlArray<StlFacet> added;  /* facets split at the corners of their neighbours */
    StlArray<int> run_start;   /* the first facet of each run */
    int last_source = 0;       /* the run of the last facet posted */
    std::vector<std::array<uint32_t, 3>> wide;  /* normals that do not pack in a facet */

    static constexpr uint64_t WIDE = uint64_t(1) << 63;  /* the facet's normal is wide[low bits] */

    /* Gives facet f the normal whose components stl_pack_unit packed. */
    void set_normal(StlFacet &f, const uint32_t packed[3])
    {
        uint64_t bits = 0;
        for (int k = 2; k >= 0; k--) {
            if (packed[k] >= (uint32_t(1) << 21)) {
                f.set_bits(WIDE | wide.size());
                wide.push_back({packed[0], packed[1], packed[2]});
                return;
            }
            bits = bits << 21 | packed[k];
        }
        f.set_bits(bits);
    }
    /* Component k of the normal of f, as stl_pack_unit packed it. */
    uint32_t normal(const StlFacet &f, int k) const
    {
        const uint64_t bits = f.bits();
        if (bits & WIDE)
            return wide[bits & ~WIDE][k];
        return static_cast<uint32_t>(bits >> (21 * k)) & 0x1fffff;
    }

    /* Facet f: posted below facet.size(), added above. */
    const StlFacet &at(std::size_t f) const
    {
        return f < facet.size() ? facet[f] : added[f - facet.size()];
    }
    std::size_t facets() const { return facet.size() + added.size(); }
    /* Adds a facet of the run `source`; runs never decrease. */
    void post(const StlFacet &f, int source)
    {
        if (facet.empty() || source != last_source)
            run_start.push_back(static_cast<int>(facet.size()));
        last_source = source;
        facet.push_back(f);
    }
    void clear()
    {
        point.clear();
        facet.clear();
        added.clear();
        run_start.clear();
        wide.clear();
    }
    std::size_t bytes() const
    {
        return point.capacity() * sizeof(StlVec) + (facet.capacity() + added.capacity()) * sizeof(StlFacet) +
               run_start.capacity() * sizeof(int);
    }
};

/* The facets to write, in order: facet[i] of the frame, turned over (its
 * last two corners swapped and its normal negated) where flip[i].  Valid
 * until the next frame is built. */
struct StlSolid {
    const int *facet;
    const char *flip;
    std::size_t size;
};

/* Makes the frame's facets a solid: corners a rounding apart move onto one
 * another (the facets' corners become vertex numbers and the frame's
 * points their positions), and facets split at the corners of their
 * neighbours are added.  Scratch memory is kept for the next frame when
 * the frame is small enough. */
StlSolid stl_build_solid(StlFrame &frame);

/* Bytes of scratch memory that stl_build_solid keeps, and giving them
 * back. */
std::size_t stl_solid_kept(void);
void stl_release_solid(void);

/* Longest text stl_put_number writes: a sign, 309 digits, the point and 6
 * decimals. */
enum { STL_NUMBER_MAX = 320 };

/* Writes v at p as printf's "%f" writes it (six decimals, rounded to
 * nearest with ties to even, a negative sign kept on a zero) and returns
 * the end of the text; p holds STL_NUMBER_MAX chars. */
char *stl_put_number(char *p, double v);

/* Writes a vertex coordinate v at p.  Readers of STL take it as a float,
 * so it is the float nearest v that is written: as stl_put_number writes
 * it where that text reads back as the same float, else in "%.9g" (which
 * always does), so that small things keep their shape.  The text is a
 * function of that float alone: corners are one vertex, in the file as
 * in the solid, exactly when their texts are alike. */
char *stl_put_vertex(char *p, double v);

/* A number of magnitude at most 2 (a component of a unit normal) rounded
 * as stl_put_number rounds it, in 32 bits: the sign in bit 0, so that
 * negating it is flipping that bit; and its text, as stl_put_number writes
 * the number. */
uint32_t stl_pack_unit(double v);
char *stl_put_unit(char *p, uint32_t packed);

#endif
