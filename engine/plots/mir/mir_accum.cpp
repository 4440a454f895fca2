// Material surfaces collected per material and zone: vertices of one
// material and category merged across neighbouring zones (with the mean
// normal and the zone-corner weights), drawn as smooth triangles.
#include <malloc.h>
#include <new>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "brek/value_memory.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/mir/mir_hidden.h"
#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_normal.h"
#include "engine/plots/mir/mir_store.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"
#include "engine/windows/lights.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// The three corners of a triangle, laid out for corner_hits.
struct CornerKeys {
#ifdef __SSE2__
    __m128 x, y, z;  // lanes: corners 0, 1, 2 and a copy of corner 2
    CornerKeys(const float p1[3], const float p2[3], const float p3[3])
        : x(_mm_setr_ps(p1[0], p2[0], p3[0], p3[0])), y(_mm_setr_ps(p1[1], p2[1], p3[1], p3[1])),
          z(_mm_setr_ps(p1[2], p2[2], p3[2], p3[2]))
    {
    }
#else
    float p[3][3];
    CornerKeys(const float p1[3], const float p2[3], const float p3[3])
        : p{{p1[0], p1[1], p1[2]}, {p2[0], p2[1], p2[2]}, {p3[0], p3[1], p3[2]}}
    {
    }
#endif
};

// Bit q set when corner q lies within the merge distance of v on every
// axis: all nine comparisons at once, without branches.
inline unsigned corner_hits(const CornerKeys &c, const SurfaceKey &v, float within)
{
#ifdef __SSE2__
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), same = _mm_set1_ps(within);
    const __m128 nx = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.x, _mm_set1_ps(v.x)), abs), same);
    const __m128 ny = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.y, _mm_set1_ps(v.y)), abs), same);
    const __m128 nz = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.z, _mm_set1_ps(v.z)), abs), same);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(nx, ny), nz))) & 7u;
#else
    unsigned hits = 0;
    for (int q = 0; q < 3; q++)
        hits |= static_cast<unsigned>((std::fabs(c.p[q][0] - v.x) < within) &
                                      (std::fabs(c.p[q][1] - v.y) < within) &
                                      (std::fabs(c.p[q][2] - v.z) < within))
                << q;
    return hits;
#endif
}

// The bounds of a triangle's corners widened by more than the merge
// distance: by twice it and a 2^-21 part of the bound, more than the
// rounding of the float sums can take back, so that a row whose vertices
// all lie beyond them holds none within the merge distance of a corner.
// (A NaN coordinate, which meets nothing, may leave a bound NaN, and then
// no row is passed over.)
struct RowReach {
    float lo[4], hi[4];
    RowReach(const float p1[3], const float p2[3], const float p3[3], float within)
    {
#ifdef __SSE2__
        const __m128 a = _mm_setr_ps(p1[0], p1[1], p1[2], 0), b = _mm_setr_ps(p2[0], p2[1], p2[2], 0),
                     c = _mm_setr_ps(p3[0], p3[1], p3[2], 0);
        const __m128 mn = _mm_min_ps(_mm_min_ps(a, b), c), mx = _mm_max_ps(_mm_max_ps(a, b), c);
        const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 base = _mm_set1_ps(2 * within), part = _mm_set1_ps(1.0f / (1 << 21));
        _mm_storeu_ps(lo, _mm_sub_ps(mn, _mm_add_ps(base, _mm_mul_ps(_mm_and_ps(mn, abs), part))));
        _mm_storeu_ps(hi, _mm_add_ps(mx, _mm_add_ps(base, _mm_mul_ps(_mm_and_ps(mx, abs), part))));
#else
        for (int k = 0; k < 3; k++) {
            const float mn = std::fmin(std::fmin(p1[k], p2[k]), p3[k]);
            const float mx = std::fmax(std::fmax(p1[k], p2[k]), p3[k]);
            lo[k] = mn - (2 * within + std::fabs(mn) * (1.0f / (1 << 21)));
            hi[k] = mx + (2 * within + std::fabs(mx) * (1.0f / (1 << 21)));
        }
        lo[3] = hi[3] = 0;
#endif
    }
    // Whether the vertices of a row (its bounds lo, hi) all keep clear of
    // the corners.
    template <class Row> bool clear_of(const Row &r) const
    {
#ifdef __SSE2__
        const __m128 rlo = _mm_loadu_ps(r.lo);
        const __m128 rhi = _mm_loadu_ps(r.hi);
        const __m128 out = _mm_or_ps(_mm_cmpgt_ps(rlo, _mm_loadu_ps(hi)),
                                     _mm_cmplt_ps(rhi, _mm_loadu_ps(lo)));
        return _mm_movemask_ps(out) != 0;
#else
        return (r.lo[0] > hi[0]) | (r.hi[0] < lo[0]) | (r.lo[1] > hi[1]) | (r.hi[1] < lo[1]) |
               (r.lo[2] > hi[2]) | (r.hi[2] < lo[2]);
#endif
    }
};

// out[i] = w[0] * table->w[0][i] + ... + w[3] * table->w[3][i], summed in
// that order.
inline void corner_weights(const float w[4], const CornerWeightTable *table, float out[8])
{
#ifdef __SSE2__
    for (int h = 0; h < 8; h += 4) {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(table->w[0] + h));
        for (int c = 1; c < 4; c++)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w[c]), _mm_loadu_ps(table->w[c] + h)));
        _mm_storeu_ps(out + h, sum);
    }
#else
    for (int i = 0; i < 8; i++)
        out[i] = w[0] * table->w[0][i] + w[1] * table->w[1][i] + w[2] * table->w[2][i] +
                 w[3] * table->w[3][i];
#endif
}

// Bit i set when w[i] is not +0.
inline unsigned kept_weights(const float w[8])
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)), zero);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4)), zero);
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(a))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(b))) << 4;
    return ~zeros & 0xffu;
#else
    unsigned mask = 0;
    for (int i = 0; i < 8; i++) {
        std::uint32_t bits;
        std::memcpy(&bits, &w[i], sizeof bits);
        mask |= static_cast<unsigned>(bits != 0) << i;
    }
    return mask;
#endif
}

// Whether the n numbers at a and b are the same.
inline bool same_ints(const int *a, const int *b, int n)
{
    int k = 0;
#ifdef __SSE2__
    for (; k + 4 <= n; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)) != 0xffff) return false;
    }
#endif
    for (; k < n; k++)
        if (a[k] != b[k]) return false;
    return true;
}

// v[0..2] / d, each quotient rounded as a division of its own.
inline void divide3(float v[3], float d)
{
#ifdef __SSE2__
    float out[4];
    _mm_storeu_ps(out, _mm_div_ps(_mm_setr_ps(v[0], v[1], v[2], 0), _mm_set1_ps(d)));
    v[0] = out[0];
    v[1] = out[1];
    v[2] = out[2];
#else
    for (int c = 0; c < 3; c++) v[c] /= d;
#endif
}

}  // namespace

namespace {

// Every draw of a 3-D material plot builds its surface again (a turn of
// the view is a draw), so large blocks freed go to the program's keep of
// large blocks (brek/value_memory.h) for the next build: fresh pages would
// have to be cleared by the system each time.  The blocks handed out and
// not yet freed are listed, for the checks.
std::vector<void *> &live_blocks()
{
    static std::vector<void *> *live = new std::vector<void *>;
    return *live;
}

}  // namespace

void *mir_alloc_large(size_t bytes)
{
    if (bytes < DB_HUGE_PAGE) return plots_alloc(bytes);
    // None only once every keep was emptied (db_ReleaseKeeps) to no avail.
    void *p = db_HugeValueMemory(bytes);
    if (!p) throw std::bad_alloc();
    live_blocks().push_back(p);
    return p;
}

void mir_free_large(void *p)
{
    if (!p) return;
    std::vector<void *> &live = live_blocks();
    for (size_t k = live.size(); k-- > 0;) {
        if (live[k] != p) continue;
        live[k] = live.back();
        live.pop_back();
        db_ReleaseValues(p);
        return;
    }
    std::free(p);
}

template <class T> MirLargeArray<T>::~MirLargeArray() { release(); }

template <class T> void MirLargeArray<T>::release()
{
    mir_free_large(items);
    items = nullptr;
}

template <class T> void MirLargeArray<T>::allocate(size_t n)
{
    release();
    items = static_cast<T *>(mir_alloc_large(sizeof(T) * n));
}

template struct MirLargeArray<int>;
template struct MirLargeArray<float>;

int mir_large_blocks_live() { return static_cast<int>(live_blocks().size()); }

size_t mir_release_kept_blocks()
{
    size_t bytes = db_DropSpareValues() + ruv_release_gl_arrays();
    // The free top of the C library's heap, kept up to HEAP_TRIM_BYTES by
    // the engine's policy (engine/program/startup.h), goes last, with what
    // the keeps above gave back to it.
    char *const top = static_cast<char *>(sbrk(0));
    malloc_trim(0);
    char *const now = static_cast<char *>(sbrk(0));
    if (now < top) bytes += static_cast<size_t>(top - now);
    return bytes;
}

// What the accumulator keeps beside the stores: the further runs of rows;
// for readers, the runs by first vertex; the neighbourhood last searched
// with the rows of each material in it, in its order (the same list of
// zones finds them again, and a row that a zone of it gains joins them);
// the row each material last added to; and zones' places looked up lately.
struct SurfaceWork {
    struct Runs {
        int first;                              // vertices in the row's first run
        std::vector<std::pair<int, int>> more;  // further runs: first vertex, count
    };
    std::vector<Runs> runs;  // [row.more]
    // For readers: the runs of each material's rows by first vertex, made
    // again when the material has gained vertices.
    struct RunAt {
        int start, count;
        int row;
        int before;  // the row's vertices in earlier runs
    };
    std::vector<std::vector<RunAt>> read_runs;  // [material]
    std::vector<long> read_nverts;              // [material]: vertices when made, -1 none
    // A row of the neighbourhood with what a search reads of it (the
    // triangle's own row kept up to date as it grows).
    struct Row {
        int k;   // place in neigh
        int at;  // row number
        int vstart, vcount, more;
        float lo[4], hi[4];
        void take(const SurfaceZoneRows &r, const SurfaceRowBounds &b)
        {
            vstart = r.vstart;
            vcount = r.vcount;
            more = r.more;
            for (int a = 0; a < 3; a++) {
                lo[a] = b.lo[a];
                hi[a] = b.hi[a];
            }
            lo[3] = hi[3] = 0;
        }
    };
    std::vector<int> neigh;
    std::vector<long> places;  // of the zones of neigh among the zones with rows, or -1
    std::vector<std::vector<Row>> rows;  // [material], made when first searched
    std::vector<char> built;   // [material]: rows made for neigh
    bool valid = false;
    bool done = false;  // the surface is built: what only adding needs is gone
    std::vector<int> last_zone;   // [material]
    std::vector<long> last_row;   // [material]
    // Zones' places (-1 for none) looked up lately, by a hash of the zone:
    // room for the zones around a few rows of a large block, so that a row's
    // neighbourhoods find most of the zones the rows beside it looked up.
    static constexpr int kCacheBits = 16;
    struct Cached {
        int zone, place;
    };
    Cached cache[1 << kCacheBits];
    static int cache_slot(int z)
    {
        return static_cast<int>((static_cast<unsigned>(z) * 0x9E3779B1u) >> (32 - kCacheBits));
    }
    long place_of(const SurfaceZones *zs, int z)
    {
        Cached &c = cache[cache_slot(z)];
        if (c.zone != z) c = {z, static_cast<int>(zs->place_of(z))};
        return c.place;
    }
    // places[k]: the place of zone neigh[k] of the block (-1 for none or
    // outside it), found as place_of finds it, in three steps over all of
    // them (the cache, the bits of the zones placed, the slots), each
    // fetching what the next reads for all at once, so that their misses
    // overlap.  The slot of zone `zone`, which may be given a place next,
    // is fetched with them.
    void find_places(const SurfaceZones *zs, int nzones, const int *neigh, int nneigh, int zone)
    {
        constexpr long kPending = -2;
        if (zone >= 0 && zone < nzones) __builtin_prefetch(&zs->slots[zs->first_slot(zone)]);
        for (int k = 0; k < nneigh; k++) __builtin_prefetch(&cache[cache_slot(neigh[k])]);
        int misses = 0;
        for (int k = 0; k < nneigh; k++) {
            const int nz = neigh[k];
            long &p = places[static_cast<size_t>(k)];
            if (nz < 0 || nz >= nzones) {
                p = -1;
                continue;
            }
            const Cached &c = cache[cache_slot(nz)];
            if (c.zone == nz) {
                p = c.place;
                continue;
            }
            p = kPending;
            misses++;
            __builtin_prefetch(&zs->placed[nz >> 6]);
        }
        if (!misses) return;
        for (int k = 0; k < nneigh; k++) {
            long &p = places[static_cast<size_t>(k)];
            if (p != kPending) continue;
            const int nz = neigh[k];
            if (!((zs->placed[nz >> 6] >> (nz & 63)) & 1)) {
                p = -1;
                cache[cache_slot(nz)] = {nz, -1};
            } else {
                __builtin_prefetch(&zs->slots[zs->first_slot(nz)]);
            }
        }
        for (int k = 0; k < nneigh; k++) {
            long &p = places[static_cast<size_t>(k)];
            if (p != kPending) continue;
            p = zs->slot_place(neigh[k]);
            cache[cache_slot(neigh[k])] = {neigh[k], static_cast<int>(p)};
        }
    }
    // The bounds of every 64 vertices of a material's store, by vertex
    // number (NaN left out): a search passes over those that keep clear of
    // a triangle's corners whole.
    static constexpr int kChunkShift = 6;
    static constexpr long kChunkSize = 1L << kChunkShift;
    struct Chunk {
        float lo[4], hi[4];
    };
    std::vector<std::vector<Chunk>> chunks;  // [material]
    // The row a triangle's zone adds to, once it has many vertices, is
    // searched by place: per material, that row's vertices in cells of side
    // kCellSide merge distances, each cell's in the row's order, found by a
    // hash of the cell (cells of one hash share a list, which only
    // lengthens it), entered when the row is searched after it grew.  Made
    // again for the next zone; small enough to stay in the caches.
    static constexpr int kIndexedRow = 16;
    static constexpr double kCellSide = 64;
    double cells_per_unit = 1;  // of the frame: 1 / (kCellSide merge distances)
    struct CellEntry {
        int ordinal;  // in the row
        int next;     // the cell's next entry, or -1
        long g;       // the vertex
    };
    struct OwnIndex {
        long row = -1;
        int entered = 0;
        std::vector<unsigned long long> keys;  // open addressing, 0 free
        std::vector<int> head, tail;
        size_t used = 0;
        std::vector<CellEntry> entries;
    };
    std::vector<OwnIndex> own_index;  // [material]
    std::vector<std::pair<int, long>> candidates;
    std::vector<std::pair<long, int>> row_runs;
    void note_vertex(int m, long g, const float p[3])
    {
        std::vector<Chunk> &c = chunks[static_cast<size_t>(m)];
        const size_t at = static_cast<size_t>(g >> kChunkShift);
        if (c.size() <= at)
            c.resize(at + 1, Chunk{{HUGE_VALF, HUGE_VALF, HUGE_VALF, 0}, {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF, 0}});
        Chunk &k = c[at];
        for (int a = 0; a < 3; a++) {
            if (p[a] < k.lo[a]) k.lo[a] = p[a];
            if (p[a] > k.hi[a]) k.hi[a] = p[a];
        }
    }
};

namespace {

constexpr long kKeyPage = 1L << kSurfaceShift;

template <class T, int S> void pages_free(SurfacePages<T, S> &p)
{
    for (long k = 0; k < p.npages; k++) mir_free_large(p.pages[k]);
    std::free(p.pages);
    p.pages = nullptr;
    p.npages = p.pages_cap = p.room = 0;
}

// A large block will make many items: its stores start larger and are
// moved less often as they grow.
template <class T, int S> void pages_first(SurfacePages<T, S> &p, long nzones)
{
    p.first = 64;
    while (p.first < SurfacePages<T, S>::kPage && 16 * p.first < nzones) p.first *= 2;
}

// Room for items below n, of which used are in use.
template <class T, int S> void pages_reserve(SurfacePages<T, S> &p, long n, long used)
{
    if (n <= p.room) return;
    constexpr long kPage = SurfacePages<T, S>::kPage;
    if (p.npages == 0) {
        p.pages_cap = 16;
        p.pages = static_cast<T **>(plots_alloc(sizeof(T *) * p.pages_cap));
    }
    if (p.room < kPage) {
        // The first page grows to full size, moved each time.
        long cap = p.room ? 2 * p.room : p.first > 64 ? p.first : 64;
        while (cap < n && cap < kPage) cap *= 2;
        if (cap > kPage) cap = kPage;
        T *fresh = static_cast<T *>(mir_alloc_large(sizeof(T) * cap));
        if (p.npages) {
            if (used > 0) std::memcpy(fresh, p.pages[0], sizeof(T) * used);
            mir_free_large(p.pages[0]);
        }
        p.pages[0] = fresh;
        p.npages = 1;
        p.room = cap;
    }
    while (p.room < n) {
        if (p.npages == p.pages_cap) {
            p.pages_cap *= 2;
            p.pages = static_cast<T **>(plots_realloc(p.pages, sizeof(T *) * p.pages_cap));
        }
        p.pages[p.npages++] = static_cast<T *>(mir_alloc_large(sizeof(T) * kPage));
        p.room += kPage;
    }
}

// Calls run(first vertex, count) for each run of row r's vertices in
// order, pieces within one page of the store each.
template <class Run> void for_each_run(const SurfaceWork &w, const SurfaceZoneRows &r, Run run)
{
    constexpr long kPage = 1L << kSurfaceShift;
    auto pieces = [&](long g, long n) {
        while (n > 0) {
            const long piece = std::min(n, kPage - (g & (kPage - 1)));
            run(g, static_cast<int>(piece));
            g += piece;
            n -= piece;
        }
    };
    if (r.more < 0) {
        pieces(r.vstart, r.vcount);
        return;
    }
    const SurfaceWork::Runs &runs = w.runs[r.more];
    pieces(r.vstart, runs.first);
    for (const std::pair<int, int> &m : runs.more) pieces(m.first, m.second);
}

// The cell of a coordinate along one axis, held to +-2^60 (far cells
// share their ends' lists).
inline long long row_cell(const SurfaceWork &w, double x)
{
    const double c = std::floor(x * w.cells_per_unit);
    return c < -1152921504606846976.0 ? -1152921504606846976LL
         : c > 1152921504606846976.0  ? 1152921504606846976LL
                                      : static_cast<long long>(c);
}

// The key of a cell (never 0, the free key).
inline unsigned long long cell_key(long long cx, long long cy, long long cz)
{
    unsigned long long h = static_cast<unsigned long long>(cx) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + static_cast<unsigned long long>(cy) * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + static_cast<unsigned long long>(cz) * 0x94D049BB133111EBull;
    h ^= h >> 32;
    return h ? h : 1;
}

// The slot of a key: where it is, or the free slot it would take.
inline size_t cell_slot(const SurfaceWork::OwnIndex &x, unsigned long long k)
{
    const size_t mask = x.keys.size() - 1;
    size_t i = static_cast<size_t>(k) & mask;
    while (x.keys[i] != 0 && x.keys[i] != k) i = (i + 1) & mask;
    return i;
}

void grow_cells(SurfaceWork::OwnIndex &x)
{
    std::vector<unsigned long long> keys;
    std::vector<int> head, tail;
    keys.swap(x.keys);
    head.swap(x.head);
    tail.swap(x.tail);
    const size_t n = 2 * keys.size();
    x.keys.assign(n, 0);
    x.head.assign(n, -1);
    x.tail.assign(n, -1);
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] == 0) continue;
        const size_t at = cell_slot(x, keys[i]);
        x.keys[at] = keys[i];
        x.head[at] = head[i];
        x.tail[at] = tail[i];
    }
}

// Material m's index, made for row `at` (the one the triangle's zone adds
// to) and holding every vertex of it: those it gained since it was last
// searched are entered.  A vertex with a coordinate that is not finite is
// not entered: it meets no corner.
SurfaceWork::OwnIndex &own_row_index(SurfaceWork &w, const SurfaceStore &st, int m, long at,
                                     const SurfaceZoneRows &r)
{
    SurfaceWork::OwnIndex &x = w.own_index[static_cast<size_t>(m)];
    if (x.row != at) {
        x.row = at;
        x.entered = 0;
        x.used = 0;
        x.entries.clear();
        const size_t n = x.keys.size() > 4096 || x.keys.empty() ? 64 : x.keys.size();
        x.keys.assign(n, 0);
        x.head.assign(n, -1);
        x.tail.assign(n, -1);
    }
    if (x.entered >= r.vcount) return x;
    // The runs of the row, those entered whole passed over.
    std::vector<std::pair<long, int>> &runs = w.row_runs;
    runs.clear();
    if (r.more < 0) {
        runs.push_back({r.vstart, r.vcount});
    } else {
        runs.push_back({r.vstart, w.runs[r.more].first});
        for (const std::pair<int, int> &more : w.runs[r.more].more) runs.push_back({more.first, more.second});
    }
    int ordinal = 0;
    for (const std::pair<long, int> &run : runs) {
        if (ordinal + run.second <= x.entered) {
            ordinal += run.second;
            continue;
        }
        const int skip = x.entered > ordinal ? x.entered - ordinal : 0;
        ordinal += skip;
        for (long g = run.first + skip; g < run.first + run.second; g++, ordinal++) {
            const SurfaceKey &v = *st.key.ptr(g);
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
            if (2 * (x.used + 1) > x.keys.size()) grow_cells(x);
            const unsigned long long k = cell_key(row_cell(w, v.x), row_cell(w, v.y), row_cell(w, v.z));
            const size_t slot = cell_slot(x, k);
            const int e = static_cast<int>(x.entries.size());
            x.entries.push_back({ordinal, -1, g});
            if (x.keys[slot] == 0) {
                x.keys[slot] = k;
                x.head[slot] = e;
                x.used++;
            } else {
                x.entries[static_cast<size_t>(x.tail[slot])].next = e;
            }
            x.tail[slot] = e;
        }
    }
    x.entered = r.vcount;
    return x;
}

// The vertices of the index that may lie within the merge distance of a
// corner, in the order of the row: every vertex that does, and others.
void row_candidates(SurfaceWork &w, const SurfaceWork::OwnIndex &x, const float *const p[3], float within)
{
    std::vector<std::pair<int, long>> &c = w.candidates;
    c.clear();
    for (int q = 0; q < 3; q++) {
        if (!std::isfinite(p[q][0]) || !std::isfinite(p[q][1]) || !std::isfinite(p[q][2])) continue;
        long long lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            lo[a] = row_cell(w, static_cast<double>(p[q][a]) - 2.0 * within);
            hi[a] = row_cell(w, static_cast<double>(p[q][a]) + 2.0 * within);
        }
        for (long long cx = lo[0]; cx <= hi[0]; cx++)
            for (long long cy = lo[1]; cy <= hi[1]; cy++)
                for (long long cz = lo[2]; cz <= hi[2]; cz++) {
                    const size_t slot = cell_slot(x, cell_key(cx, cy, cz));
                    if (x.keys[slot] == 0) continue;
                    for (int e = x.head[slot]; e >= 0; e = x.entries[static_cast<size_t>(e)].next)
                        c.push_back({x.entries[static_cast<size_t>(e)].ordinal, x.entries[static_cast<size_t>(e)].g});
                }
    }
    // Few as a rule: put in order by insertion.
    for (size_t i = 1; i < c.size(); i++)
        for (size_t j = i; j > 0 && c[j] < c[j - 1]; j--) std::swap(c[j], c[j - 1]);
    c.erase(std::unique(c.begin(), c.end()), c.end());
}

// The slots taken again in a table of nslots (a power of two).
void resize_slots(SurfaceZones *zs, long nslots)
{
    const long old = zs->nslots;
    SurfaceZones::Slot *was = zs->slots;
    zs->nslots = nslots;
    zs->slots = static_cast<SurfaceZones::Slot *>(mir_alloc_large(sizeof(SurfaceZones::Slot) * nslots));
    for (long j = 0; j < nslots; j++) zs->slots[j] = {-1, 0};
    for (long j = 0; j < old; j++) {
        if (was[j].zone < 0) continue;
        long t = zs->first_slot(was[j].zone);
        while (zs->slots[t].zone >= 0) t = (t + 1) & (nslots - 1);
        zs->slots[t] = was[j];
    }
    mir_free_large(was);
}

// Zone z's place among the zones with rows, made when it has none.
long zone_place(SurfaceZones *zs, int z)
{
    long k = zs->first_slot(z);
    for (; zs->slots[k].zone >= 0; k = (k + 1) & (zs->nslots - 1))
        if (zs->slots[k].zone == z) return zs->slots[k].place;
    const long place = zs->nplaces++;
    zs->slots[k] = {z, static_cast<int>(place)};
    if (z >= 0 && z < zs->nzones) zs->placed[z >> 6] |= 1ULL << (z & 63);
    pages_reserve(zs->row_of, (place + 1) * zs->nmat, place * zs->nmat);
    for (int m = 0; m < zs->nmat; m++) zs->row_number(place, m) = -1;
    if (4 * zs->nplaces > 3 * zs->nslots) resize_slots(zs, 2 * zs->nslots);
    return place;
}

// A new row of material m for zone z at place (its number).  (Making a
// row may move the rows of the first page.)
long new_row(SurfaceZones *zs, long place, int z, int m)
{
    const long fresh = zs->nrows;
    if (fresh >= INT_MAX) throw std::bad_alloc();
    pages_reserve(zs->rows, fresh + 1, fresh);
    pages_reserve(zs->bounds, fresh + 1, fresh);
    SurfaceZoneRows &r = zs->row(fresh);
    r.zone = z;
    r.vstart = r.vcount = 0;
    r.more = -1;
    r.tstart = r.tcount = r.tcap = 0;
    SurfaceRowBounds &b = zs->bounds.at(fresh);
    for (int a = 0; a < 3; a++) {
        b.lo[a] = HUGE_VALF;
        b.hi[a] = -HUGE_VALF;
    }
    zs->nrows++;
    zs->row_number(place, m) = static_cast<int>(fresh);
    return fresh;
}

// A new vertex at the end of the store, the last of row r.  (Its weights
// go into the pool next.)
long new_vertex(SurfaceWork &w, SurfaceStore &st, SurfaceZoneRows &r)
{
    const long g = st.nverts;
    if (g >= INT_MAX) throw std::bad_alloc();
    if (g + 1 > st.key.room) {  // (the two grow together)
        pages_reserve(st.key, g + 1, g);
        pages_reserve(st.normal, g + 1, g);
    }
    if ((g & 63) == 0) {
        pages_reserve(st.pool_at, (g >> 6) + 1, g >> 6);
        st.pool_at.at(g >> 6) = static_cast<unsigned>(st.npool);
    }
    st.nverts = g + 1;
    if (r.vcount == 0) {
        r.vstart = static_cast<int>(g);
    } else if (r.more >= 0 || r.vstart + r.vcount != g) {
        // Others were made after the row: a further run.
        if (r.more < 0) {
            r.more = static_cast<int>(w.runs.size());
            w.runs.push_back({r.vcount, {}});
        }
        std::vector<std::pair<int, int>> &more = w.runs[r.more].more;
        if (!more.empty() && more.back().first + more.back().second == g)
            more.back().second++;
        else
            more.push_back({static_cast<int>(g), 1});
    }
    r.vcount++;
    return g;
}

// Triangle t at the end of row r's triangles.
void new_triangle(SurfaceStore &st, SurfaceZoneRows &r, const SurfaceTri &t)
{
    if (r.tcount == r.tcap) {
        const long end = st.ntris;
        const long room = r.tcap > 0 && r.tstart + r.tcap == end ? 1 : r.tcount ? 2L * r.tcount : 1;
        if (end + room > INT_MAX) throw std::bad_alloc();
        pages_reserve(st.tri, end + room, end);
        if (room == 1 && r.tcap > 0) {
            r.tcap++;  // at the end: grows in place
        } else {
            for (int k = 0; k < r.tcount; k++) st.tri.at(end + k) = st.tri.at(r.tstart + k);
            r.tstart = static_cast<int>(end);
            r.tcap = static_cast<int>(room);
        }
        st.ntris = end + room;
    }
    st.tri.at(r.tstart + r.tcount++) = t;
}

// The weights bit set in mask.
inline int weight_count(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x55u);
    mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
    return static_cast<int>((mask + (mask >> 4)) & 0x0fu);
}

// The place in the pool of vertex g's first weight.
long weight_place(const SurfaceStore &st, long g)
{
    long w = st.pool_at.at(g >> 6);
    for (long h = g & ~63L; h < g; h++) w += weight_count(st.key.at(h).wmask);
    return w;
}

// The run of material m's rows that holds vertex g.
const SurfaceWork::RunAt &run_of(const MaterialSurface *s, int m, long g)
{
    SurfaceWork &w = *s->work;
    std::vector<SurfaceWork::RunAt> &runs = w.read_runs[m];
    if (w.read_nverts[m] != s->store[m].nverts) {
        runs.clear();
        const SurfaceZones *zs = s->zones;
        for (long p = 0; p < zs->nplaces; p++) {
            const int at = zs->row_number(p, m);
            if (at < 0) continue;
            const SurfaceZoneRows &r = zs->row(at);
            if (r.vcount == 0) continue;
            if (r.more < 0) {
                runs.push_back({r.vstart, r.vcount, at, 0});
                continue;
            }
            const SurfaceWork::Runs &more = w.runs[r.more];
            runs.push_back({r.vstart, more.first, at, 0});
            int before = more.first;
            for (const std::pair<int, int> &run : more.more) {
                runs.push_back({run.first, run.second, at, before});
                before += run.second;
            }
        }
        std::sort(runs.begin(), runs.end(),
                  [](const SurfaceWork::RunAt &a, const SurfaceWork::RunAt &b) { return a.start < b.start; });
        w.read_nverts[m] = s->store[m].nverts;
    }
    auto after = std::upper_bound(runs.begin(), runs.end(), g,
                                  [](long v, const SurfaceWork::RunAt &r) { return v < r.start; });
    if (after == runs.begin() || g >= (after - 1)->start + static_cast<long>((after - 1)->count))
        FatalMsg("surface_vertex: a vertex outside the rows");
    return *(after - 1);
}

}  // namespace

long surface_row_vertex(const MaterialSurface *s, const SurfaceZoneRows &r, int i)
{
    if (r.more < 0) return r.vstart + static_cast<long>(i);
    const SurfaceWork::Runs &runs = s->work->runs[r.more];
    if (i < runs.first) return r.vstart + static_cast<long>(i);
    i -= runs.first;
    for (const std::pair<int, int> &run : runs.more) {
        if (i < run.second) return run.first + static_cast<long>(i);
        i -= run.second;
    }
    FatalMsg("surface_row_vertex: past the end of the row");
    return -1;
}

void surface_vertex(const MaterialSurface *s, int m, long g, SurfaceVertex *out)
{
    const SurfaceStore &st = s->store[m];
    const SurfaceKey &k = st.key.at(g);
    const SurfaceNormal &n = st.normal.at(g);
    std::memset(out, 0, sizeof *out);
    out->x = k.x + s->frame.origin[0];
    out->y = k.y + s->frame.origin[1];
    out->z = k.z + s->frame.origin[2];
    out->category = k.category;
    out->boundary = k.boundary;
    out->nx = n.nx;
    out->ny = n.ny;
    out->nz = n.nz;
    out->uses = n.uses;
    long w = weight_place(st, g);
    for (int c = 0; c < 8; c++) out->weights[c] = (k.wmask >> c) & 1 ? st.pool.at(w++) : 0.0f;
}

template <> SurfaceVertex SurfaceItems<SurfaceVertex>::operator[](int i) const
{
    SurfaceVertex v;
    surface_vertex(s, m, surface_row_vertex(s, s->zones->row(row), i), &v);
    return v;
}

template <> SurfaceTriangle SurfaceItems<SurfaceTriangle>::operator[](int i) const
{
    const SurfaceZones *zs = s->zones;
    const SurfaceStore &st = s->store[m];
    const SurfaceTri &t = st.tri.at(zs->row(row).tstart + static_cast<long>(i));
    SurfaceTriangle out;
    out.other = t.other;
    for (int q = 0; q < 3; q++) {
        const SurfaceWork::RunAt &run = run_of(s, m, t.v[q]);
        out.zone[q] = zs->row(run.row).zone;
        out.index[q] = run.before + static_cast<int>(t.v[q] - run.start);
    }
    return out;
}

void mir_span(const float *v, long n, float *lo, float *hi)
{
    float a = HUGE_VALF, b = -HUGE_VALF;
    for (long k = 0; k < n; k++) {
        if (!std::isfinite(v[k])) continue;
        a = std::min(a, v[k]);
        b = std::max(b, v[k]);
    }
    *lo = a;
    *hi = b;
}

MirFrame mir_block_frame(const float lo[3], const float hi[3])
{
    constexpr double kFarExtents = 4;
    MirFrame f = {{0, 0, 0}, 0};
    double diag = 0;
    for (int a = 0; a < 3; a++) {
        if (!(lo[a] <= hi[a]) || !std::isfinite(lo[a]) || !std::isfinite(hi[a])) continue;
        const double extent = static_cast<double>(hi[a]) - lo[a];
        diag += extent * extent;
        // Far from 0 (four extents or more), the origin is the multiple of
        // the least power of two at or above the extent next below the
        // block: within two extents of every coordinate, which differs from
        // it by less than half its own value, so exactly; and the same
        // point for the block wherever it lies on that power's grid.
        const double near0 = std::min(std::fabs(static_cast<double>(lo[a])), std::fabs(static_cast<double>(hi[a])));
        if (!((lo[a] > 0 || hi[a] < 0) && near0 >= kFarExtents * extent)) continue;
        if (extent == 0) {
            f.origin[a] = lo[a];
            continue;
        }
        int e;
        std::frexp(extent, &e);
        const double step = std::ldexp(1.0, extent == std::ldexp(0.5, e) ? e - 1 : e);
        f.origin[a] = static_cast<float>(std::floor(lo[a] / step) * step);
    }
    // (A block of one point still merges equal points.)
    f.same = std::max(static_cast<float>(MIR_SAME_PART * std::sqrt(diag)), std::numeric_limits<float>::denorm_min());
    return f;
}

void mir_set_frame(MaterialSurface *s, const MirFrame &frame)
{
    s->frame = frame;
    if (s->work) {
        const double side = SurfaceWork::kCellSide * frame.same;
        s->work->cells_per_unit = side > 0 && std::isfinite(1 / side) ? 1 / side : 1;
    }
}

void init_material_surface(MaterialSurface *s, int nmat, const int *mats, int nzones)
{
    // No frame yet: only equal points are one.
    s->frame = {{0, 0, 0}, std::numeric_limits<float>::denorm_min()};
    s->nmat = nmat;
    s->nzones = nzones;
    s->hidden = nullptr;
    s->mats = static_cast<int *>(plots_alloc(sizeof(int) * (nmat ? nmat : 1)));
    if (nmat) std::memcpy(s->mats, mats, sizeof(int) * nmat);
    const size_t store_bytes = sizeof(SurfaceStore) * (nmat ? nmat : 1);
    s->store = static_cast<SurfaceStore *>(plots_alloc(store_bytes));
    std::memset(s->store, 0, store_bytes);
    s->zones = static_cast<SurfaceZones *>(plots_alloc(sizeof(SurfaceZones)));
    std::memset(s->zones, 0, sizeof(SurfaceZones));
    SurfaceZones *zs = s->zones;
    zs->nmat = nmat ? nmat : 1;
    zs->nslots = 64;
    zs->slots = static_cast<SurfaceZones::Slot *>(
        mir_alloc_large(sizeof(SurfaceZones::Slot) * zs->nslots));
    for (long k = 0; k < zs->nslots; k++) zs->slots[k] = {-1, 0};
    zs->nzones = nzones > 0 ? nzones : 0;
    const size_t words = static_cast<size_t>(zs->nzones + 63) / 64 + 1;
    zs->placed = static_cast<unsigned long long *>(mir_alloc_large(sizeof(unsigned long long) * words));
    std::memset(zs->placed, 0, sizeof(unsigned long long) * words);
    for (int m = 0; m < nmat; m++) {
        SurfaceStore &st = s->store[m];
        pages_first(st.key, nzones);
        pages_first(st.normal, nzones);
        pages_first(st.pool_at, nzones / 64);
        pages_first(st.pool, nzones);
        pages_first(st.tri, nzones);
    }
    pages_first(zs->rows, nzones);
    pages_first(zs->bounds, nzones);
    pages_first(zs->row_of, nzones);
    s->verts.s = s;
    s->tris.s = s;
    s->work = new SurfaceWork;
    for (SurfaceWork::Cached &c : s->work->cache) c = {-1, -1};
    s->work->rows.resize(zs->nmat);
    s->work->built.assign(zs->nmat, 0);
    s->work->last_zone.assign(zs->nmat, -1);
    s->work->last_row.assign(zs->nmat, -1);
    s->work->read_runs.resize(zs->nmat);
    s->work->read_nverts.assign(zs->nmat, -1);
    s->work->chunks.resize(zs->nmat);
    s->work->own_index.resize(zs->nmat);
}

void reserve_surface_zones(MaterialSurface *s, long zones)
{
    SurfaceZones *zs = s->zones;
    long nslots = zs->nslots;
    while (4 * zones > 3 * nslots) nslots *= 2;
    if (nslots > zs->nslots) resize_slots(zs, nslots);
}

void mir_surface_built(MaterialSurface *s)
{
    if (!s->zones || !s->work) return;
    pages_free(s->zones->bounds);
    SurfaceWork &w = *s->work;
    w.done = true;
    w.valid = false;
    std::vector<int>().swap(w.neigh);
    std::vector<long>().swap(w.places);
    for (std::vector<SurfaceWork::Row> &r : w.rows) std::vector<SurfaceWork::Row>().swap(r);
    for (std::vector<SurfaceWork::Chunk> &c : w.chunks) std::vector<SurfaceWork::Chunk>().swap(c);
    for (SurfaceWork::OwnIndex &x : w.own_index) x = SurfaceWork::OwnIndex();
    std::vector<std::pair<int, long>>().swap(w.candidates);
    std::vector<std::pair<long, int>>().swap(w.row_runs);
}

void free_material_surface(MaterialSurface *s)
{
    if (s->store) {
        for (int m = 0; m < s->nmat; m++) {
            SurfaceStore &st = s->store[m];
            pages_free(st.key);
            pages_free(st.normal);
            pages_free(st.pool_at);
            pages_free(st.pool);
            pages_free(st.tri);
        }
    }
    if (s->zones) {
        mir_free_large(s->zones->slots);
        mir_free_large(s->zones->placed);
        pages_free(s->zones->row_of);
        pages_free(s->zones->rows);
        pages_free(s->zones->bounds);
    }
    std::free(s->zones);
    std::free(s->store);
    std::free(s->mats);
    s->zones = nullptr;
    s->store = nullptr;
    s->verts.s = nullptr;
    s->tris.s = nullptr;
    s->mats = nullptr;
    delete s->work;
    s->work = nullptr;
}

namespace {

// The log of this thread's triangles, or none.
thread_local MirTriangleLog *triangle_log = nullptr;

// What a triangle works out before it looks at the surface; false for one
// without a normal, which adds nothing.
bool prepare_triangle(int mat, int other, int category, int zone, const float p1[3],
                      const float w1[4], const float p2[3], const float w2[4], const float p3[3],
                      const float w3[4], int shared, const CornerWeightTable *table, MirTriangle *t)
{
    const float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    if (!mir_unit_normal(a, b, t->n)) return false;
    t->mat = mat;
    t->other = other;
    t->category = category;
    t->zone = zone;
    t->shared = shared;
    t->near = -1;
    const float *p[3] = {p1, p2, p3};
    const float *w[3] = {w1, w2, w3};
    for (int q = 0; q < 3; q++) {
        for (int c = 0; c < 3; c++) t->p[q][c] = p[q][c];
        corner_weights(w[q], table, t->wt[q]);
        t->mask[q] = kept_weights(t->wt[q]);
    }
    return true;
}

void log_triangle(MirTriangleLog &log, MirTriangle &t, int nneigh, const int *neigh)
{
    if (log.full) return;
    if (nneigh < 0) nneigh = 0;
    const MirTriangleLog::Near *last = log.nnear ? &log.near[log.nnear - 1] : nullptr;
    if (!last || last->nneigh != nneigh || !same_ints(last->neigh, neigh, nneigh)) {
        if (log.nnear == log.near_room || nneigh > MirTriangleLog::kNeigh) {
            log.full = true;
            return;
        }
        MirTriangleLog::Near &nb = log.near[log.nnear++];
        nb.nneigh = nneigh;
        std::memcpy(nb.neigh, neigh, sizeof(int) * static_cast<size_t>(nneigh));
    }
    if (log.count == log.room) {
        log.full = true;
        return;
    }
    t.near = static_cast<int>(log.nnear - 1);
    log.tri[log.count++] = t;
}

void insert_triangle(MaterialSurface *s, const MirTriangle &t, int nneigh, const int *neigh);

}  // namespace

void mir_log_triangles(MirTriangleLog *log) { triangle_log = log; }

void mir_add_logged_triangles(MaterialSurface *s, const MirTriangleLog &log, long from, long to)
{
    for (long k = from; k < to; k++) {
        const MirTriangleLog::Near &nb = log.near[log.tri[k].near];
        insert_triangle(s, log.tri[k], nb.nneigh, nb.neigh);
    }
}

void add_surface_triangle(MaterialSurface *s, int mat, int other, int category, int zone,
                          int nneigh, const int *neigh, const float p1[3], const float w1[4],
                          const float p2[3], const float w2[4], const float p3[3],
                          const float w3[4], int shared, const CornerWeightTable *table)
{
    if (MirHiddenZones *h = s->hidden)
        if (zone >= 0 && zone < s->nzones && h->zones->has(zone)) {
            if (mir_between_drawn(s, mat, other)) return;
            h->missed.store(1, std::memory_order_relaxed);
        }
    MirTriangle t;
    if (!prepare_triangle(mat, other, category, zone, p1, w1, p2, w2, p3, w3, shared, table, &t)) return;
    if (triangle_log)
        log_triangle(*triangle_log, t, nneigh, neigh);
    else
        insert_triangle(s, t, nneigh, neigh);
}

namespace {

// Each corner takes the vertex of its material and category that the
// first neighbouring zone (in the order given) holds at the same point,
// the earliest in that zone's row, facing the same way (normals within
// 75 degrees); a vertex at the points of two corners belongs to the
// first.  Corners without one make new vertices in the zone.
void insert_triangle(MaterialSurface *s, const MirTriangle &t, int nneigh, const int *neigh)
{
    const int mat = t.mat, category = t.category, zone = t.zone;
    const float *n = t.n;
    const float within = s->frame.same;

    SurfaceZones *zs = s->zones;
    SurfaceStore &st = s->store[mat];
    SurfaceWork &work = *s->work;
    if (s->work->done) FatalMsg("add_surface_triangle: the surface is built already");
    const float *p[3] = {t.p[0], t.p[1], t.p[2]};
    long sg[3] = {-1, -1, -1};  // the corners' vertices
    const CornerKeys corners(p[0], p[1], p[2]);
    const RowReach reach(p[0], p[1], p[2], within);
    if (nneigh < 0) nneigh = 0;
    if (!work.valid || work.neigh.size() != static_cast<size_t>(nneigh) ||
        !same_ints(work.neigh.data(), neigh, nneigh)) {
        work.neigh.assign(neigh, neigh + nneigh);
        work.places.resize(nneigh);
        work.find_places(zs, s->nzones, neigh, nneigh, zone);
        std::fill(work.built.begin(), work.built.end(), 0);
        work.valid = true;
    }
    std::vector<SurfaceWork::Row> &near_rows = work.rows[mat];
    if (!work.built[mat]) {
        near_rows.clear();
        for (int k = 0; k < nneigh; k++) {
            const long place = work.places[k];
            if (place < 0) continue;
            const int at = zs->row_number(place, mat);
            if (at < 0) continue;
            SurfaceWork::Row row;
            row.k = k;
            row.at = at;
            row.take(zs->row(at), zs->bounds.at(at));
            near_rows.push_back(row);
        }
        work.built[mat] = 1;
    }
    // The row of this material in the triangle's zone, made when it has
    // none (empty, it changes no search).
    long own = work.last_zone[mat] == zone ? work.last_row[mat] : -1;
    if (own < 0) {
        long place = work.place_of(zs, zone);
        own = place >= 0 ? zs->row_number(place, mat) : -1;
        if (own < 0) {
            if (place < 0) {
                place = zone_place(zs, zone);
                work.cache[SurfaceWork::cache_slot(zone)] = {zone, static_cast<int>(place)};
            }
            own = new_row(zs, place, zone, mat);
            // Where the zone is a neighbour, so is its new row.
            for (int k = 0; k < nneigh; k++) {
                if (neigh[k] != zone) continue;
                work.places[k] = place;
                size_t at = 0;
                while (at < near_rows.size() && near_rows[at].k < k) at++;
                SurfaceWork::Row row;
                row.k = k;
                row.at = static_cast<int>(own);
                row.take(zs->row(own), zs->bounds.at(own));
                near_rows.insert(near_rows.begin() + static_cast<long>(at), row);
            }
        }
        work.last_zone[mat] = zone;
        work.last_row[mat] = own;
    }
    // Once every corner has its vertex no later vertex can change anything.
    int found = 0;
    unsigned char boundary = 0;
    // Vertex g, in the order of the rows: it takes the first corner it lies
    // at, when that corner has none yet and the vertex faces the same way.
    // Most vertices lie at no corner: the loops test that (hits, the
    // corners it lies at) and the category in line, and call this only for
    // the few that pass.
    auto visit = [&](SurfaceKey &v, long g, unsigned hits) {
        const int hit = __builtin_ctz(hits);
        if (sg[hit] >= 0) return;
        SurfaceNormal &vn = st.normal.at(g);
        const float dot = static_cast<float>(n[0] * vn.nx + n[1] * vn.ny + n[2] * vn.nz);
        if (!(dot > 0.25f)) return;
        sg[hit] = g;
        found++;
        v.boundary |= boundary;
        const float uses = static_cast<float>(vn.uses);
        float m[3] = {n[0] + uses * vn.nx, n[1] + uses * vn.ny, n[2] + uses * vn.nz};
        const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (ml != 0) divide3(m, ml);
        vn.nx = m[0];
        vn.ny = m[1];
        vn.nz = m[2];
    };
    const SurfaceWork::Chunk *chunk_of = work.chunks[static_cast<size_t>(mat)].data();
    for (const SurfaceWork::Row &nb : near_rows) {
        if (found == 3) break;
        if (reach.clear_of(nb)) continue;
        boundary = static_cast<unsigned char>(t.shared || neigh[nb.k] != zone);
        if (nb.at == own && nb.vcount >= SurfaceWork::kIndexedRow) {
            // The zone's own row, grown large: the vertices near the
            // corners alone, in its order.
            const SurfaceWork::OwnIndex &x = own_row_index(work, st, mat, own, zs->row(own));
            row_candidates(work, x, p, within);
            for (const std::pair<int, long> &c : work.candidates) {
                if (c.first >= nb.vcount || found == 3) break;
                SurfaceKey &v = *st.key.ptr(c.second);
                const unsigned hits = corner_hits(corners, v, within);
                if ((hits != 0) & (v.category == category)) visit(v, c.second, hits);
            }
            continue;
        }
        // The row's runs, in pieces within one page each.
        const std::vector<std::pair<int, int>> *more = nb.more >= 0 ? &work.runs[nb.more].more : nullptr;
        long g0 = nb.vstart;
        long left = more ? work.runs[nb.more].first : nb.vcount;
        size_t next = 0;
        for (;;) {
            while (left > 0 && found < 3) {
                const long piece = std::min(left, kKeyPage - (g0 & (kKeyPage - 1)));
                SurfaceKey *key = st.key.ptr(g0);
                // Most vertices lie at no corner: the 64 of a chunk whose
                // bounds keep clear of the corners are passed over whole.
                for (long i = 0; i < piece && found < 3;) {
                    const long g = g0 + i;
                    const long end = std::min(piece, i + SurfaceWork::kChunkSize - (g & (SurfaceWork::kChunkSize - 1)));
                    if (!reach.clear_of(chunk_of[g >> SurfaceWork::kChunkShift]))
                        for (long j = i; j < end && found < 3; j++) {
                            const unsigned hits = corner_hits(corners, key[j], within);
                            if ((hits != 0) & (key[j].category == category)) visit(key[j], g0 + j, hits);
                        }
                    i = end;
                }
                g0 += piece;
                left -= piece;
            }
            if (found == 3 || !more || next == more->size()) break;
            g0 = (*more)[next].first;
            left = (*more)[next].second;
            next++;
        }
    }
    for (int q = 0; q < 3; q++) {
        if (sg[q] >= 0) continue;
        SurfaceZoneRows &r = zs->row(own);
        const long g = new_vertex(work, st, r);
        SurfaceRowBounds &rb = zs->bounds.at(own);
        for (int c = 0; c < 3; c++) {
            if (p[q][c] < rb.lo[c]) rb.lo[c] = p[q][c];
            if (p[q][c] > rb.hi[c]) rb.hi[c] = p[q][c];
        }
        // The weights over the zone's corners, of which those not +0 are kept.
        const float *wt = t.wt[q];
        const unsigned mask = t.mask[q];
        const long woff = st.npool;
        if (woff + 8 > static_cast<long>(UINT_MAX)) throw std::bad_alloc();
        pages_reserve(st.pool, woff + 8, woff);
        long at = woff;
        for (unsigned left = mask; left; left &= left - 1) st.pool.at(at++) = wt[__builtin_ctz(left)];
        st.npool = at;
        SurfaceKey &k = st.key.at(g);
        k.x = p[q][0];
        k.y = p[q][1];
        k.z = p[q][2];
        work.note_vertex(mat, g, p[q]);
        k.category = static_cast<short>(category);
        k.boundary = 0;
        k.wmask = static_cast<unsigned char>(mask);
        st.normal.at(g) = {n[0], n[1], n[2], 0};
        sg[q] = g;
    }
    if (found < 3)  // the own row grew
        for (SurfaceWork::Row &nb : near_rows)
            if (nb.at == own) nb.take(zs->row(own), zs->bounds.at(own));
    SurfaceTri tri;
    tri.other = t.other;
    for (int q = 0; q < 3; q++) tri.v[q] = static_cast<int>(sg[q]);
    new_triangle(st, zs->row(own), tri);
    for (int q = 0; q < 3; q++) st.normal.at(sg[q]).uses++;
}

}  // namespace

namespace {

// The zones with rows by ascending zone number: a radix sort of their
// slots on the number, 16 bits a pass (one pass when every number has
// the same upper half).
void zones_in_order(const SurfaceZones *zs, std::vector<SurfaceZones::Slot> *order)
{
    constexpr int kBits = 16;
    constexpr size_t kBuckets = size_t(1) << kBits;
    order->clear();
    order->reserve(static_cast<size_t>(zs->nplaces));
    unsigned all = ~0u, any = 0;  // the bits every number has, and any has
    for (long k = 0; k < zs->nslots; k++) {
        if (zs->slots[k].zone < 0) continue;
        order->push_back(zs->slots[k]);
        const unsigned z = static_cast<unsigned>(zs->slots[k].zone);
        all &= z;
        any |= z;
    }
    std::vector<SurfaceZones::Slot> other(order->size());
    std::vector<size_t> start(kBuckets + 1);
    for (int shift = 0; shift < 32; shift += kBits) {
        if (shift > 0 && ((all ^ any) >> shift) == 0) break;  // the same upper bits
        std::fill(start.begin(), start.end(), 0);
        for (const SurfaceZones::Slot &zp : *order)
            start[((static_cast<unsigned>(zp.zone) >> shift) & (kBuckets - 1)) + 1]++;
        for (size_t b = 1; b <= kBuckets; b++) start[b] += start[b - 1];
        for (const SurfaceZones::Slot &zp : *order)
            other[start[(static_cast<unsigned>(zp.zone) >> shift) & (kBuckets - 1)]++] = zp;
        order->swap(other);
    }
}

}  // namespace

void drawmaterialsurface(const MaterialSurface *s, const int *colors, int ncolors, int color_flag,
                         int filled)
{
    constexpr int BATCH = 250;
    PSetInteriorShadingMethod(2);
    static int ends[BATCH];
    for (int b = 0; b < BATCH; b++) ends[b] = 3 * b + 2;
    static float buf[BATCH * 18];
    const float *origin = s->frame.origin;  // the vertices lie in the world there
    // Each material's rows in zone order, material by material in one
    // array, found in two passes over the zones with rows in zone order (a
    // zone's row numbers lie side by side), not one pass per material.
    const SurfaceZones *zs = s->zones;
    std::vector<long> first(static_cast<size_t>(s->nmat) + 1, 0);
    std::vector<int> rows_of;
    {
        std::vector<SurfaceZones::Slot> order;
        zones_in_order(zs, &order);
        for (const SurfaceZones::Slot &zp : order)
            for (int m = 0; m < s->nmat; m++)
                if (zs->row_number(zp.place, m) >= 0) first[static_cast<size_t>(m) + 1]++;
        for (int m = 0; m < s->nmat; m++) first[static_cast<size_t>(m) + 1] += first[static_cast<size_t>(m)];
        rows_of.resize(static_cast<size_t>(first[static_cast<size_t>(s->nmat)]));
        std::vector<long> next(first.begin(), first.end() - 1);
        for (const SurfaceZones::Slot &zp : order)
            for (int m = 0; m < s->nmat; m++) {
                const int at = zs->row_number(zp.place, m);
                if (at >= 0) rows_of[static_cast<size_t>(next[static_cast<size_t>(m)]++)] = at;
            }
    }
    for (int m = 0; m < s->nmat; m++) {
        if (color_flag) SetMaterialAttrs(GetActiveDisplay(), MaterialColorItem(s->mats[m]), colors, ncolors, -1);
        const SurfaceStore &st = s->store[m];
        int count = 0;
        for (long k = first[static_cast<size_t>(m)]; k < first[static_cast<size_t>(m) + 1]; k++) {
            const SurfaceZoneRows &r = zs->row(rows_of[static_cast<size_t>(k)]);
            for (int t = 0; t < r.tcount; t++) {
                const SurfaceTri &tr = st.tri.at(r.tstart + static_cast<long>(t));
                // Filled, most triangles lie between two drawn materials:
                // passed over before their vertices are read.
                if (filled && mir_between_drawn(s, m, tr.other)) continue;
                const SurfaceKey *v[3];
                for (int q = 0; q < 3; q++) v[q] = &st.key.at(tr.v[q]);
                if (v[0]->category != v[1]->category || v[0]->category != v[2]->category)
                    FatalMsg("drawmaterialsurface: categories don't match!");
                float *o = buf + 18 * count;
                for (int q = 0; q < 3; q++) {
                    const SurfaceNormal &vn = st.normal.at(tr.v[q]);
                    const float d[6] = {v[q]->x + origin[0], v[q]->y + origin[1], v[q]->z + origin[2], vn.nx, vn.ny, vn.nz};
                    std::memcpy(o + 6 * q, d, sizeof d);
                }
                if (++count == BATCH) {
                    PFillAreaSetWData3(0, 2, 0, nullptr, BATCH, ends, buf);
                    count = 0;
                }
            }
        }
        if (count) PFillAreaSetWData3(0, 2, 0, nullptr, count, ends, buf);
    }
}

int mir_draw_and_free_surface(MaterialSurface *s, const int *colors, int ncolors, int color_flag, int filled)
{
    if (!s) return -1;
    drawmaterialsurface(s, colors, ncolors, color_flag, filled);
    mir_free_surface(s);
    return 0;
}

void mir_free_surface(MaterialSurface *s)
{
    if (!s) return;
    free_material_surface(s);
    std::free(s);
}

void mir_points_on_edge(const MaterialSurface *s, int m, const int *zones, int nzones,
                        const float a[3], const float b[3], MirEdgePoints *out)
{
    out->count = 0;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    // The segment's parameter from vectors brought near unit length.
    const double f = mir_unit_factor(d, 3);
    const float du[3] = {static_cast<float>(d[0] * f), static_cast<float>(d[1] * f), static_cast<float>(d[2] * f)};
    const float dd = du[0] * du[0] + du[1] * du[1] + du[2] * du[2];
    if (!(dd > 0)) return;
    const float within = s->frame.same;
    float lo[3], hi[3];
    for (int c = 0; c < 3; c++) {
        lo[c] = std::min(a[c], b[c]) - within;
        hi[c] = std::max(a[c], b[c]) + within;
    }
    auto same = [within](const float *u, const float *v) {
        return std::fabs(u[0] - v[0]) < within && std::fabs(u[1] - v[1]) < within &&
               std::fabs(u[2] - v[2]) < within;
    };
    const SurfaceZones *zs = s->zones;
    const SurfaceStore &st = s->store[m];
    for (int k = 0; k < nzones; k++) {
        const long at = zs->row_at(m, zones[k]);
        if (at < 0) continue;
        const SurfaceZoneRows &r = zs->row(at);
        if (zs->bounds.npages) {
            const SurfaceRowBounds &b = zs->bounds.at(at);
            if (b.lo[0] > hi[0] || b.hi[0] < lo[0] || b.lo[1] > hi[1] || b.hi[1] < lo[1] ||
                b.lo[2] > hi[2] || b.hi[2] < lo[2])
                continue;  // (no vertex within the bounds)
        }
        for_each_run(*s->work, r, [&](long g0, int count) {
            const SurfaceKey *key = st.key.ptr(g0);
            for (int i = 0; i < count; i++) {
                const float p[3] = {key[i].x, key[i].y, key[i].z};
                if (p[0] < lo[0] || p[0] > hi[0] || p[1] < lo[1] || p[1] > hi[1] ||
                    p[2] < lo[2] || p[2] > hi[2] || st.normal.at(g0 + i).uses == 0 ||
                    same(p, a) || same(p, b))
                    continue;
                float pu[3];
                for (int c = 0; c < 3; c++) pu[c] = static_cast<float>((p[c] - a[c]) * f);
                const float t = (pu[0] * du[0] + pu[1] * du[1] + pu[2] * du[2]) / dd;
                if (!(t > 0 && t < 1)) continue;
                const float on[3] = {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
                if (!same(p, on)) continue;
                bool known = false;
                for (int j = 0; j < out->count && !known; j++) known = same(out->point[j].p, p);
                if (known || out->count == MirEdgePoints::kRoom) continue;
                MirEdgePoint &e = out->point[out->count++];
                e.t = t;
                std::memcpy(e.p, p, sizeof p);
            }
        });
    }
    std::sort(out->point, out->point + out->count,
              [](const MirEdgePoint &x, const MirEdgePoint &y) { return x.t < y.t; });
}
