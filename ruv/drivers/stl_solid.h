/*
 * The solid of an STL frame: the facets the driver gathered during a frame,
 * welded, each face once, walls between touching closed surfaces left out,
 * edges cut on one side cut on both, and every piece wound alike and
 * outward, so that the file is a solid that readers of STL accept.  The
 * driver (stl.cpp) gathers the facets and writes the file.
 */
#ifndef KVX_RUV_DRIVERS_STL_SOLID_H
#define KVX_RUV_DRIVERS_STL_SOLID_H

#include <algorithm>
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
 * than that gives each array back once it is done with it, and all of
 * them once it is written. */
const std::size_t STL_KEEP_BYTES = std::size_t(16) << 20;

/* Whether a frame of that many facets is that large: about what the
 * builder's arrays hold per facet at their largest. */
inline bool stl_large_frame(std::size_t facets)
{
    return facets * 100 > STL_KEEP_BYTES;
}

/* A point of the frame as the file holds it: readers of STL take each
 * number as a float, so the solid is built of the floats they will see,
 * in half the room of doubles. */
struct StlPoint {
    float x, y, z;

    StlPoint() = default;
    explicit StlPoint(const StlVec &v)
        : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
    {
    }
    operator StlVec() const { return {x, y, z}; }
};

/* A facet of the frame: its corners, numbers of points of the frame (of
 * vertices once the solid is built).  Its normal is worked out from its
 * corners as the file holds them when it is written, unless its element
 * gave one (StlFrame::given). */
struct StlFacet {
    int v[3];
};
static_assert(sizeof(StlFacet) == 12, "a facet packs in 12 bytes");

/* The facets of a frame, transformed, waiting for its end.  Facets posted
 * by one run of surface elements, with nothing else between them, come
 * from one surface (a block's skin, a material of a block); runs posted
 * under one transform make one picture (a plot, or one of its mirror
 * images), whose surfaces may close only together (blocks that meet at a
 * seam). */
struct StlFrame {
    /* The points corners name (one met again long after it was first is
     * held again), the vertices once built. */
    StlArray<StlPoint> point;
    StlArray<StlFacet> facet;  /* as posted */
    StlArray<StlFacet> added;  /* facets split at the corners of their neighbours */
    StlArray<int> added_from;  /* the facet each added one was split from */
    StlArray<int> run_start;   /* the first facet of each run */
    StlArray<int> run_group;   /* the transform each run was posted under */
    int last_source = 0;       /* the run of the last facet posted */
    /* Of each point, how far apart (on any axis) two solved computations
     * of it may lie beyond the rounding of its floats: a part of the
     * smallest zone edge of the block it was solved in, the largest such
     * of the runs naming it; 0 for the data's own points.  Empty while no
     * corner is solved. */
    StlArray<float> solved;
    /* Of each facet, 1 where its run posted its face again at once (the
     * other side of a face, posted for lighting); empty while none was. */
    StlArray<uint8_t> twice;
    /* Of each posted facet, the unit normal its element gave, each
     * component as the file shows it (stl_pack_unit): a unit component
     * packs in 21 bits, the three in the low 63 bits; a normal with a
     * larger component (only the roundings of a vanishing normal give
     * one) is wide[low bits].  NONE where the normal is worked out, and
     * empty while no element gave one. */
    StlArray<uint64_t> given;
    std::vector<std::array<uint32_t, 3>> wide;

    static constexpr uint64_t WIDE = uint64_t(1) << 63, NONE = ~uint64_t(0);

    /* Gives the facet posted last the normal whose components
     * stl_pack_unit packed. */
    void set_normal(const uint32_t packed[3])
    {
        if (given.size() < facet.size())
            given.resize(facet.size(), NONE);
        uint64_t bits = 0;
        bool fits = true;
        for (int k = 2; k >= 0; k--) {
            fits = fits && packed[k] < (uint32_t(1) << 21);
            bits = bits << 21 | packed[k];
        }
        if (!fits) {
            bits = WIDE | wide.size();
            wide.push_back({packed[0], packed[1], packed[2]});
        }
        given.back() = bits;
    }
    /* The normal given to facet f (an added one's is the normal of the
     * facet it was split from), packed into out; false when none was. */
    bool given_normal(std::size_t f, uint32_t out[3]) const
    {
        while (f >= facet.size())
            f = static_cast<std::size_t>(added_from[f - facet.size()]);
        const uint64_t bits = f < given.size() ? given[f] : NONE;
        if (bits == NONE)
            return false;
        for (int k = 0; k < 3; k++)
            out[k] = bits & WIDE ? wide[bits & ~WIDE][k] : static_cast<uint32_t>(bits >> (21 * k)) & 0x1fffff;
        return true;
    }

    /* Facet f: posted below facet.size(), added above. */
    const StlFacet &at(std::size_t f) const
    {
        return f < facet.size() ? facet[f] : added[f - facet.size()];
    }
    std::size_t facets() const { return facet.size() + added.size(); }
    /* Adds a facet of the run `source`, posted under transform `group`;
     * runs never decrease. */
    void post(const StlFacet &f, int source, int group)
    {
        if (facet.empty() || source != last_source) {
            run_start.push_back(static_cast<int>(facet.size()));
            run_group.push_back(group);
        }
        last_source = source;
        facet.push_back(f);
        if (!given.empty())
            given.push_back(NONE);
        if (!twice.empty())
            twice.push_back(0);
    }
    /* Whether one of the last `lookback` facets of run `source` has the
     * corners of f (the face posted again, for its other side), which is
     * then marked as posted twice. */
    bool posted_again(const StlFacet &f, int source, std::size_t lookback)
    {
        if (facet.empty() || source != last_source)
            return false;
        const std::size_t first = static_cast<std::size_t>(run_start.back());
        for (std::size_t k = facet.size(); k > first && facet.size() - k < lookback; k--) {
            /* (Without branches: most facets are new.) */
            const int *v = facet[k - 1].v;
            unsigned same = 1;
            for (int c : f.v)
                same &= static_cast<unsigned>(c == v[0]) | static_cast<unsigned>(c == v[1]) |
                        static_cast<unsigned>(c == v[2]);
            if (same) {
                if (twice.size() < facet.size())
                    twice.resize(facet.size(), 0);
                twice[k - 1] = 1;
                return true;
            }
        }
        return false;
    }
    bool posted_twice(std::size_t f) const { return f < twice.size() && twice[f]; }
    /* Corner p was solved, its twins within `reach`. */
    void solve(int p, float reach)
    {
        if (solved.size() < point.size())
            solved.resize(point.size(), 0.0f);
        solved[p] = std::max(solved[p], reach);
    }
    float solved_at(std::size_t p) const { return p < solved.size() ? solved[p] : 0.0f; }
    /* Adds a facet split from facet `from`. */
    void add(const StlFacet &f, int from)
    {
        added.push_back(f);
        added_from.push_back(from);
    }
    void clear()
    {
        point.clear();
        facet.clear();
        added.clear();
        added_from.clear();
        run_start.clear();
        run_group.clear();
        solved.clear();
        twice.clear();
        given.clear();
        wide.clear();
    }
    std::size_t bytes() const
    {
        return point.capacity() * sizeof(StlPoint) + (facet.capacity() + added.capacity()) * sizeof(StlFacet) +
               (run_start.capacity() + run_group.capacity() + added_from.capacity()) * sizeof(int) +
               solved.capacity() * sizeof(float) + twice.capacity() + given.capacity() * sizeof(uint64_t);
    }
};

/* The facets to write, in order: facet[i] of the frame (facet i where
 * facet is null), turned over (its last two corners swapped and its
 * normal negated) where flip[i].  Valid until the next frame is built. */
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
