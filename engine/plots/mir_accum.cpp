// Material surfaces collected per material and zone: vertices of one
// material and category merged across neighbouring zones (with the mean
// normal and the zone-corner weights), drawn as smooth triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/plots/mir.h"
#include "engine/plots/plots_internal.h"
#include "engine/shell/messages.h"
#include "engine/windows/windows.h"
#include "ruv/ruv.h"

namespace {

constexpr float kSame = MIR_SAME_POINT;

// Bounds are widened by this (above the merge distance) before they are
// compared.
constexpr double kReach = 2e-6;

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
inline unsigned corner_hits(const CornerKeys &c, const SurfaceVertex &v)
{
#ifdef __SSE2__
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), same = _mm_set1_ps(kSame);
    const __m128 nx = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.x, _mm_set1_ps(v.x)), abs), same);
    const __m128 ny = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.y, _mm_set1_ps(v.y)), abs), same);
    const __m128 nz = _mm_cmplt_ps(_mm_and_ps(_mm_sub_ps(c.z, _mm_set1_ps(v.z)), abs), same);
    return static_cast<unsigned>(_mm_movemask_ps(_mm_and_ps(_mm_and_ps(nx, ny), nz))) & 7u;
#else
    unsigned hits = 0;
    for (int q = 0; q < 3; q++)
        hits |= static_cast<unsigned>((std::fabs(c.p[q][0] - v.x) < kSame) &
                                      (std::fabs(c.p[q][1] - v.y) < kSame) &
                                      (std::fabs(c.p[q][2] - v.z) < kSame))
                << q;
    return hits;
#endif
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

// The float next to finite f towards -infinity (down) or +infinity.
inline float float_step(float f, bool down)
{
    if (f == 0) return down ? -std::numeric_limits<float>::denorm_min()
                            : std::numeric_limits<float>::denorm_min();
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits = (f > 0) == down ? bits - 1 : bits + 1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The largest float not above v, or the smallest not below it.
inline float float_below(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? float_step(f, true) : f;
}
inline float float_above(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? float_step(f, false) : f;
}

inline float min3(float a, float b, float c)
{
    float l = HUGE_VALF;  // (NaN left out)
    if (a < l) l = a;
    if (b < l) l = b;
    if (c < l) l = c;
    return l;
}
inline float max3(float a, float b, float c)
{
    float h = -HUGE_VALF;
    if (a > h) h = a;
    if (b > h) h = b;
    if (c > h) h = c;
    return h;
}

// The bounds of a triangle's corners widened by kReach, as the floats
// that give a row's float bounds the same comparisons as the widened
// values themselves: the largest float not above each upper bound, the
// smallest not below each lower one.
struct RowReach {
    float lo[4], hi[4];
    RowReach(const float p1[3], const float p2[3], const float p3[3])
    {
        lo[0] = float_above(static_cast<double>(min3(p1[0], p2[0], p3[0])) - kReach);
        lo[1] = float_above(static_cast<double>(min3(p1[1], p2[1], p3[1])) - kReach);
        lo[2] = float_above(static_cast<double>(min3(p1[2], p2[2], p3[2])) - kReach);
        hi[0] = float_below(static_cast<double>(max3(p1[0], p2[0], p3[0])) + kReach);
        hi[1] = float_below(static_cast<double>(max3(p1[1], p2[1], p3[1])) + kReach);
        hi[2] = float_below(static_cast<double>(max3(p1[2], p2[2], p3[2])) + kReach);
        lo[3] = -HUGE_VALF;
        hi[3] = HUGE_VALF;
    }
    // Whether row r's vertices all keep clear of the corners.
    bool clear_of(const SurfaceZoneRows &r) const
    {
#ifdef __SSE2__
        const __m128 rlo = _mm_setr_ps(r.lo[0], r.lo[1], r.lo[2], 0);
        const __m128 rhi = _mm_setr_ps(r.hi[0], r.hi[1], r.hi[2], 0);
        const __m128 out = _mm_or_ps(_mm_cmpgt_ps(rlo, _mm_loadu_ps(hi)),
                                     _mm_cmplt_ps(rhi, _mm_loadu_ps(lo)));
        return _mm_movemask_ps(out) != 0;
#else
        return (r.lo[0] > hi[0]) | (r.hi[0] < lo[0]) | (r.lo[1] > hi[1]) | (r.hi[1] < lo[1]) |
               (r.lo[2] > hi[2]) | (r.hi[2] < lo[2]);
#endif
    }
};

}  // namespace

// Rows are cut from chunks that never move, so views and rows keep their
// items; a chunk links the one filled before it.
struct SurfaceChunk {
    SurfaceChunk *prev;
    long used, cap;
    void *items;
};

namespace {

template <class T> T *chunk_items(SurfaceChunk *c) { return static_cast<T *>(c->items); }

// Room for n more items at the end of the chunk being filled, a new chunk
// when it has not.
template <class T> void chunk_room(SurfaceChunk **chunk, long n)
{
    SurfaceChunk *c = *chunk;
    if (c && c->cap - c->used >= n) return;
    // Chunks grow to 4 MB, on huge pages from 2 MB.
    const long most = static_cast<long>((size_t(4) << 20) / sizeof(T));
    long cap = c ? 2 * c->cap : 1024;
    if (cap > most) cap = most;
    if (cap < n) cap = n;
    auto *fresh = static_cast<SurfaceChunk *>(plots_alloc(sizeof(SurfaceChunk)));
    fresh->prev = c;
    fresh->used = 0;
    fresh->cap = cap;
    fresh->items = mir_alloc_large(sizeof(T) * cap);
    *chunk = fresh;
}

void free_chunks(SurfaceChunk *c)
{
    while (c) {
        SurfaceChunk *prev = c->prev;
        mir_free_large(c->items);
        std::free(c);
        c = prev;
    }
}

// A new item at the end of a row of count items with room for rcap.  A row
// at the end of the chunk being filled grows in place; another moves to
// the end of the chunk (or a new one) with room to spare, leaving its old
// place unused.
template <class T> T *append_item(SurfaceChunk **chunk, T *&items, int &count, int &rcap)
{
    if (count == rcap) {
        SurfaceChunk *c = *chunk;
        // (used > 0: the end of another chunk may be where this one starts.)
        if (items && c && c->used > 0 && items + rcap == chunk_items<T>(c) + c->used &&
            c->used < c->cap) {
            c->used++;
            rcap++;
        } else {
            const int room = count ? 2 * count : 1;
            chunk_room<T>(chunk, room);
            c = *chunk;
            T *moved = chunk_items<T>(c) + c->used;
            if (count) std::memcpy(moved, items, sizeof(T) * count);
            items = moved;
            c->used += room;
            rcap = room;
        }
    }
    return &items[count++];
}

// Zone z's place among the zones with rows, made when it has none.
long zone_place(SurfaceZones *zs, int z)
{
    long k = zs->first_slot(z);
    for (; zs->slots[k].zone >= 0; k = (k + 1) & (zs->nslots - 1))
        if (zs->slots[k].zone == z) return zs->slots[k].place;
    const long place = zs->nplaces++;
    zs->slots[k] = {z, static_cast<int>(place)};
    if (zs->nplaces == zs->places_cap) {
        zs->places_cap *= 2;
        zs->row_of = static_cast<int *>(
            plots_realloc(zs->row_of, sizeof(int) * zs->nmat * zs->places_cap));
    }
    for (int m = 0; m < zs->nmat; m++) zs->row_of[place * zs->nmat + m] = -1;
    if (2 * zs->nplaces > zs->nslots) {
        // Twice the slots, the zones placed again.
        const long old = zs->nslots;
        SurfaceZones::Slot *was = zs->slots;
        zs->nslots = 2 * old;
        zs->slots = static_cast<SurfaceZones::Slot *>(
            mir_alloc_large(sizeof(SurfaceZones::Slot) * zs->nslots));
        for (long j = 0; j < zs->nslots; j++) zs->slots[j] = {-1, 0};
        for (long j = 0; j < old; j++) {
            if (was[j].zone < 0) continue;
            long t = zs->first_slot(was[j].zone);
            while (zs->slots[t].zone >= 0) t = (t + 1) & (zs->nslots - 1);
            zs->slots[t] = was[j];
        }
        mir_free_large(was);
    }
    return place;
}

// The row of material m in zone z (its number), made when it has none.
long zone_rows(SurfaceZones *zs, int m, int z)
{
    const long place = zone_place(zs, z);
    int &at = zs->row_of[place * zs->nmat + m];
    if (at >= 0) return at;
    const long fresh = zs->nrows;
    if ((fresh >> SurfaceZones::kPageShift) == zs->npages) {
        if (zs->npages == zs->pages_cap) {
            zs->pages_cap = zs->pages_cap ? 2 * zs->pages_cap : 16;
            zs->pages = static_cast<SurfaceZoneRows **>(
                plots_realloc(zs->pages, sizeof(SurfaceZoneRows *) * zs->pages_cap));
        }
        zs->pages[zs->npages++] = static_cast<SurfaceZoneRows *>(
            mir_alloc_large(sizeof(SurfaceZoneRows) * SurfaceZones::kPageRows));
    }
    SurfaceZoneRows &r = zs->row(fresh);
    r.verts = nullptr;
    r.tris = nullptr;
    r.vcount = r.vcap = r.tcount = r.tcap = 0;
    for (int a = 0; a < 3; a++) {
        r.lo[a] = HUGE_VALF;
        r.hi[a] = -HUGE_VALF;
    }
    zs->nrows++;
    at = static_cast<int>(fresh);
    return fresh;
}

}  // namespace

// The rows of each material in the neighbourhood last searched, in its
// order: the same list of zones finds them again, and a row that a zone of
// it gains joins them.  The row each material last added to.
struct SurfaceNeighbours {
    struct Row {
        int k;     // place in neigh
        long at;   // row number
    };
    std::vector<int> neigh;
    std::vector<long> places;  // of the zones of neigh among the zones with rows, or -1
    std::vector<std::vector<Row>> rows;  // [material], made when first searched
    std::vector<char> built;   // [material]: rows made for neigh
    bool valid = false;
    std::vector<int> last_zone;   // [material]
    std::vector<long> last_row;   // [material]
};

namespace {

constexpr size_t kHuge = size_t(2) << 20;

// Every draw of a 3-D material plot builds its surface again (a turn of
// the view is a draw), so large blocks freed are kept for the next build:
// fresh pages would have to be cleared by the system each time.  At most a
// sixteenth of the machine's memory (and 1 GB) is kept; the oldest kept
// blocks go back first.
size_t keep_limit()
{
    static const size_t limit = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        const size_t most = size_t(1) << 30;
        if (pages <= 0 || size <= 0) return most / 4;
        const size_t sixteenth = static_cast<size_t>(pages) / 16 * static_cast<size_t>(size);
        return sixteenth < most ? sixteenth : most;
    }();
    return limit;
}
struct LargeBlock {
    void *p;
    size_t bytes;
};
struct LargeBlocks {
    std::vector<LargeBlock> live, kept;
    size_t kept_bytes = 0;
};
// (Never destroyed: the blocks kept stay reachable to the end.)
LargeBlocks &large_blocks()
{
    static LargeBlocks *blocks = new LargeBlocks;
    return *blocks;
}

}  // namespace

void *mir_alloc_large(size_t bytes)
{
    if (bytes < kHuge) return plots_alloc(bytes);
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    LargeBlocks &blocks = large_blocks();
    // The smallest kept block that holds it, if at most twice its size.
    size_t best = blocks.kept.size();
    for (size_t k = 0; k < blocks.kept.size(); k++)
        if (blocks.kept[k].bytes >= rounded && blocks.kept[k].bytes <= 2 * rounded &&
            (best == blocks.kept.size() || blocks.kept[k].bytes < blocks.kept[best].bytes))
            best = k;
    if (best < blocks.kept.size()) {
        const LargeBlock b = blocks.kept[best];
        blocks.kept.erase(blocks.kept.begin() + static_cast<long>(best));
        blocks.kept_bytes -= b.bytes;
        blocks.live.push_back(b);
        return b.p;
    }
    void *p = std::aligned_alloc(kHuge, rounded);
    if (!p) FatalMsg("Out of memory in the plot kernels");
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only: without it the pages stay small
#endif
    blocks.live.push_back({p, rounded});
    return p;
}

void mir_free_large(void *p)
{
    if (!p) return;
    LargeBlocks &blocks = large_blocks();
    for (size_t k = blocks.live.size(); k-- > 0;) {
        if (blocks.live[k].p != p) continue;
        const LargeBlock b = blocks.live[k];
        blocks.live[k] = blocks.live.back();
        blocks.live.pop_back();
        if (b.bytes > keep_limit()) {
            std::free(p);
            return;
        }
        while (blocks.kept_bytes + b.bytes > keep_limit()) {
            std::free(blocks.kept.front().p);
            blocks.kept_bytes -= blocks.kept.front().bytes;
            blocks.kept.erase(blocks.kept.begin());
        }
        blocks.kept.push_back(b);
        blocks.kept_bytes += b.bytes;
        return;
    }
    std::free(p);
}

int mir_large_blocks_live() { return static_cast<int>(large_blocks().live.size()); }

void mir_release_kept_blocks()
{
    LargeBlocks &blocks = large_blocks();
    for (const LargeBlock &b : blocks.kept) std::free(b.p);
    blocks.kept.clear();
    blocks.kept_bytes = 0;
}

void init_material_surface(MaterialSurface *s, int nmat, const int *mats, int nzones)
{
    s->nmat = nmat;
    s->nzones = nzones;
    s->mats = static_cast<int *>(plots_alloc(sizeof(int) * (nmat ? nmat : 1)));
    if (nmat) std::memcpy(s->mats, mats, sizeof(int) * nmat);
    const size_t mat_bytes = sizeof(SurfaceMaterial) * (nmat ? nmat : 1);
    s->mat = static_cast<SurfaceMaterial *>(plots_alloc(mat_bytes));
    std::memset(s->mat, 0, mat_bytes);
    s->zones = static_cast<SurfaceZones *>(plots_alloc(sizeof(SurfaceZones)));
    std::memset(s->zones, 0, sizeof(SurfaceZones));
    SurfaceZones *zs = s->zones;
    zs->nmat = nmat ? nmat : 1;
    zs->nslots = 64;
    zs->slots = static_cast<SurfaceZones::Slot *>(
        mir_alloc_large(sizeof(SurfaceZones::Slot) * zs->nslots));
    for (long k = 0; k < zs->nslots; k++) zs->slots[k] = {-1, 0};
    zs->places_cap = 32;
    zs->row_of = static_cast<int *>(plots_alloc(sizeof(int) * zs->nmat * zs->places_cap));
    s->verts.zones = s->zones;
    s->tris.zones = s->zones;
    s->near = new SurfaceNeighbours;
    s->near->rows.resize(zs->nmat);
    s->near->built.assign(zs->nmat, 0);
    s->near->last_zone.assign(zs->nmat, -1);
    s->near->last_row.assign(zs->nmat, -1);
}

void free_material_surface(MaterialSurface *s)
{
    if (s->mat) {
        for (int m = 0; m < s->nmat; m++) {
            free_chunks(s->mat[m].vchunk);
            free_chunks(s->mat[m].tchunk);
        }
    }
    if (s->zones) {
        mir_free_large(s->zones->slots);
        std::free(s->zones->row_of);
        for (long k = 0; k < s->zones->npages; k++) mir_free_large(s->zones->pages[k]);
        std::free(s->zones->pages);
    }
    std::free(s->zones);
    std::free(s->mat);
    std::free(s->mats);
    s->zones = nullptr;
    s->mat = nullptr;
    s->verts.zones = nullptr;
    s->tris.zones = nullptr;
    s->mats = nullptr;
    delete s->near;
    s->near = nullptr;
}

// Each corner takes the vertex of its material and category that the
// first neighbouring zone (in the order given) holds at the same point,
// the earliest in that zone's row, facing the same way (normals within
// 75 degrees); a vertex at the points of two corners belongs to the
// first.  Corners without one make new vertices in the zone.
void add_surface_triangle(MaterialSurface *s, int mat, int other, int category, int zone,
                          int nneigh, const int *neigh, const float p1[3], const float w1[4],
                          const float p2[3], const float w2[4], const float p3[3],
                          const float w3[4], int shared, const CornerWeightTable *table)
{
    const float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (len2 == 0) return;
    divide3(n, std::sqrt(len2));

    SurfaceZones *zs = s->zones;
    SurfaceMaterial &sm = s->mat[mat];
    const float *p[3] = {p1, p2, p3};
    const float *w[3] = {w1, w2, w3};
    int szone[3] = {-1, -1, -1}, sindex[3] = {-1, -1, -1};
    long srow[3] = {-1, -1, -1};
    const CornerKeys corners(p1, p2, p3);
    // Rows whose bounds keep clear of the corners' bounds by more than the
    // merge distance hold none of them.
    const RowReach reach(p1, p2, p3);
    SurfaceNeighbours &near = *s->near;
    if (nneigh < 0) nneigh = 0;
    if (!near.valid || near.neigh.size() != static_cast<size_t>(nneigh) ||
        (nneigh && std::memcmp(near.neigh.data(), neigh, sizeof(int) * nneigh) != 0)) {
        near.neigh.assign(neigh, neigh + nneigh);
        near.places.resize(nneigh);
        for (int k = 0; k < nneigh; k++) {
            const int nz = neigh[k];
            near.places[k] = nz >= 0 && nz < s->nzones ? zs->place_of(nz) : -1;
        }
        std::fill(near.built.begin(), near.built.end(), 0);
        near.valid = true;
    }
    std::vector<SurfaceNeighbours::Row> &near_rows = near.rows[mat];
    if (!near.built[mat]) {
        near_rows.clear();
        for (int k = 0; k < nneigh; k++) {
            const long place = near.places[k];
            if (place < 0) continue;
            const long at = zs->row_of[place * zs->nmat + mat];
            if (at >= 0) near_rows.push_back({k, at});
        }
        near.built[mat] = 1;
    }
    // The row of this material in the triangle's zone, made when needed.
    long own = near.last_zone[mat] == zone ? near.last_row[mat] : -2;
    auto own_row = [&]() {
        if (own < 0) {
            own = zs->row_at(mat, zone);
            if (own < 0) {
                own = zone_rows(zs, mat, zone);
                // Where the zone is a neighbour, so is its new row.
                for (int k = 0; k < nneigh; k++) {
                    if (neigh[k] != zone) continue;
                    near.places[k] = zs->place_of(zone);
                    size_t at = 0;
                    while (at < near_rows.size() && near_rows[at].k < k) at++;
                    near_rows.insert(near_rows.begin() + static_cast<long>(at), {k, own});
                }
            }
            near.last_zone[mat] = zone;
            near.last_row[mat] = own;
        }
        return own;
    };
    // Once every corner has its vertex no later vertex can change anything.
    int found = 0;
    for (const SurfaceNeighbours::Row &nb : near_rows) {
        if (found == 3) break;
        const int nz = neigh[nb.k];
        const long at = nb.at;
        const SurfaceZoneRows &r = zs->row(at);
        if (reach.clear_of(r)) continue;
        SurfaceVertex *row = r.verts;
        for (int i = 0; i < r.vcount; i++) {
            SurfaceVertex &v = row[i];
            const unsigned hits = corner_hits(corners, v);
            if ((hits == 0) | (v.category != category)) continue;
            const int hit = __builtin_ctz(hits);
            if (sindex[hit] >= 0) continue;
            const float dot = static_cast<float>(n[0] * v.nx + n[1] * v.ny + n[2] * v.nz);
            if (!(dot > 0.25f)) continue;
            szone[hit] = nz;
            sindex[hit] = i;
            srow[hit] = at;
            found++;
            v.boundary |= static_cast<unsigned char>(shared || nz != zone);
            const float uses = static_cast<float>(v.uses);
            float m[3] = {n[0] + uses * v.nx, n[1] + uses * v.ny, n[2] + uses * v.nz};
            const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            if (ml != 0) divide3(m, ml);
            v.nx = m[0];
            v.ny = m[1];
            v.nz = m[2];
            if (found == 3) break;
        }
    }
    for (int q = 0; q < 3; q++) {
        if (sindex[q] >= 0) continue;
        const long at = own_row();
        SurfaceZoneRows &r = zs->row(at);
        SurfaceVertex *v = append_item(&sm.vchunk, r.verts, r.vcount, r.vcap);
        v->category = static_cast<short>(category);
        v->uses = 0;
        v->boundary = 0;
        for (int i = 0; i < 8; i++)
            v->weights[i] = w[q][0] * table->w[0][i] + w[q][1] * table->w[1][i] +
                            w[q][2] * table->w[2][i] + w[q][3] * table->w[3][i];
        v->x = p[q][0];
        v->y = p[q][1];
        v->z = p[q][2];
        for (int c = 0; c < 3; c++) {
            if (p[q][c] < r.lo[c]) r.lo[c] = p[q][c];
            if (p[q][c] > r.hi[c]) r.hi[c] = p[q][c];
        }
        v->nx = n[0];
        v->ny = n[1];
        v->nz = n[2];
        szone[q] = zone;
        sindex[q] = r.vcount - 1;
        srow[q] = at;
    }
    SurfaceZoneRows &r = zs->row(own_row());
    SurfaceTriangle *t = append_item(&sm.tchunk, r.tris, r.tcount, r.tcap);
    t->other = other;
    for (int q = 0; q < 3; q++) {
        t->zone[q] = szone[q];
        t->index[q] = sindex[q];
        zs->row(srow[q]).verts[sindex[q]].uses++;
    }
}

void drawmaterialsurface(const MaterialSurface *s, const int *colors, int ncolors, int color_flag,
                         int filled)
{
    constexpr int BATCH = 250;
    PSetInteriorShadingMethod(2);
    static int ends[BATCH];
    for (int b = 0; b < BATCH; b++) ends[b] = 3 * b + 2;
    static float buf[BATCH * 18];
    // The zones with rows in zone order, with their places.
    const SurfaceZones *zs = s->zones;
    std::vector<SurfaceZones::Slot> order;
    order.reserve(static_cast<size_t>(zs->nplaces));
    for (long k = 0; k < zs->nslots; k++)
        if (zs->slots[k].zone >= 0) order.push_back(zs->slots[k]);
    std::sort(order.begin(), order.end(),
              [](const SurfaceZones::Slot &a, const SurfaceZones::Slot &b) { return a.zone < b.zone; });
    for (int m = 0; m < s->nmat; m++) {
        if (color_flag) SetMaterialAttrs(GetActiveDisplay(), s->mats[m] - 1, colors, ncolors, -1);
        int count = 0;
        for (const SurfaceZones::Slot &zp : order) {
            const long at = zs->row_of[static_cast<long>(zp.place) * zs->nmat + m];
            if (at < 0) continue;
            const SurfaceList<SurfaceTriangle> l = surface_list(zs->row(at), static_cast<SurfaceTriangle *>(nullptr));
            for (int t = 0; t < l.count; t++) {
                const SurfaceTriangle &tr = l.items[t];
                const SurfaceVertex *v[3];
                for (int q = 0; q < 3; q++) v[q] = &s->verts[m][tr.zone[q]].items[tr.index[q]];
                if (v[0]->category != v[1]->category || v[0]->category != v[2]->category)
                    FatalMsg("drawmaterialsurface: categories don't match!");
                if (filled && tr.other >= 0 && tr.other < s->nmat && s->mats[tr.other] != 0 &&
                    s->mats[tr.other] != s->mats[m])
                    continue;
                float *o = buf + 18 * count;
                for (int q = 0; q < 3; q++) {
                    const float d[6] = {v[q]->x, v[q]->y, v[q]->z, v[q]->nx, v[q]->ny, v[q]->nz};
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

void mir_points_on_edge(const MaterialSurface *s, int m, const int *zones, int nzones,
                        const float a[3], const float b[3], MirEdgePoints *out)
{
    out->count = 0;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(dd > 0)) return;
    float lo[3], hi[3];
    for (int c = 0; c < 3; c++) {
        lo[c] = std::min(a[c], b[c]) - MIR_SAME_POINT;
        hi[c] = std::max(a[c], b[c]) + MIR_SAME_POINT;
    }
    auto same = [](const float *u, const float *v) {
        return std::fabs(u[0] - v[0]) < MIR_SAME_POINT && std::fabs(u[1] - v[1]) < MIR_SAME_POINT &&
               std::fabs(u[2] - v[2]) < MIR_SAME_POINT;
    };
    const SurfaceZones *zs = s->zones;
    for (int k = 0; k < nzones; k++) {
        const long at = zs->row_at(m, zones[k]);
        if (at < 0) continue;
        const SurfaceZoneRows &r = zs->row(at);
        if (r.lo[0] > hi[0] || r.hi[0] < lo[0] || r.lo[1] > hi[1] || r.hi[1] < lo[1] ||
            r.lo[2] > hi[2] || r.hi[2] < lo[2])
            continue;
        for (int i = 0; i < r.vcount; i++) {
            const SurfaceVertex &v = r.verts[i];
            const float p[3] = {v.x, v.y, v.z};
            if (v.uses == 0 || p[0] < lo[0] || p[0] > hi[0] || p[1] < lo[1] || p[1] > hi[1] || p[2] < lo[2] ||
                p[2] > hi[2] || same(p, a) || same(p, b))
                continue;
            const float t = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / dd;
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
    }
    std::sort(out->point, out->point + out->count,
              [](const MirEdgePoint &x, const MirEdgePoint &y) { return x.t < y.t; });
}
