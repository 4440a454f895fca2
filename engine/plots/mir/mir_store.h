// How the material surface accumulator keeps its surfaces: per material a
// store of vertices and triangles in pages (one store per slab of the
// block's zones when the surface is laid out in slabs), and the table of
// the zones that have rows.  Only the accumulator and the 3-D front ends
// that reach into its rows include this; readers go through
// MaterialSurface's rows (verts[m][z], tris[m][z]) or SurfaceZoneOrder
// (engine/plots/mir/mir_surface.h).
#ifndef KVX_PLOTS_MIR_STORE_H
#define KVX_PLOTS_MIR_STORE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/plots/mir/mir_large.h"
#include "engine/plots/mir/mir_surface.h"
#include "engine/plots/plots_internal.h"

// Items of one kind in pages of 1 << shift (Shift unless pages_first sets
// fewer).  The first page grows to full size (from first items, at least
// 64), moved each time, before a second is made, so that a small surface
// takes little room; full pages never move.  Item k is at(k).
template <class T, int Shift> struct SurfacePages {
    T **pages;
    long npages, pages_cap;
    long room;  // items below room have a place
    long first;
    int shift;
    bool plain;  // pages from the heap as they are, not as large blocks
    long page() const { return 1L << shift; }
    T &at(long k) const { return pages[k >> shift][k & (page() - 1)]; }
    T *ptr(long k) const { return pages[k >> shift] + (k & (page() - 1)); }
};

// Frees the pages; give_back: to the C library's heap at once (where the
// next allocations of the drawing find them), not to the keep of large
// blocks.
template <class T, int S> void pages_free(SurfacePages<T, S> &p, bool give_back = false)
{
    for (long k = 0; k < p.npages; k++) {
        if (p.plain) std::free(p.pages[k]);
        else if (give_back) mir_give_back_large(p.pages[k]);
        else mir_free_large(p.pages[k]);
    }
    std::free(p.pages);
    p.pages = nullptr;
    p.npages = p.pages_cap = p.room = 0;
}

// Pages for about that many zones, of 1 << shift items: the first starts
// larger for more zones, and moves less often as it grows.  plain: the
// pages come from the heap as they are (only what is written of a page
// becomes resident, and a page freed takes a drawing's elements whole),
// not as large blocks.
template <class T, int S> void pages_first(SurfacePages<T, S> &p, long nzones, int shift = S, bool plain = false)
{
    p.shift = shift < S ? shift : S;
    p.plain = plain;
    p.first = 64;
    while (p.first < p.page() && 16 * p.first < nzones) p.first *= 2;
}

// Room for items below n, of which used are in use.
template <class T, int S> void pages_reserve(SurfacePages<T, S> &p, long n, long used)
{
    if (n <= p.room) return;
    if (p.shift == 0) pages_first(p, 0);
    const long page = p.page();
    if (p.npages == 0) {
        p.pages_cap = 16;
        p.pages = static_cast<T **>(plots_alloc(sizeof(T *) * p.pages_cap));
    }
    if (p.room < page) {
        // The first page grows to full size, moved each time.
        long cap = p.room ? 2 * p.room : p.first > 64 ? p.first : 64;
        while (cap < n && cap < page) cap *= 2;
        if (cap > page) cap = page;
        T *fresh = static_cast<T *>(p.plain ? mir_alloc_plain(sizeof(T) * cap) : mir_alloc_large(sizeof(T) * cap));
        if (p.npages) {
            if (used > 0) std::memcpy(fresh, p.pages[0], sizeof(T) * used);
            if (p.plain) std::free(p.pages[0]);
            else mir_free_large(p.pages[0]);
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
        p.pages[p.npages++] = static_cast<T *>(p.plain ? mir_alloc_plain(sizeof(T) * page) : mir_alloc_large(sizeof(T) * page));
        p.room += page;
    }
}

// A store keeps its vertices numbered in the order they were made, in
// two records of 16 bytes: what a neighbour search compares (four to a
// cache line) and the normal with the uses.  Only weights that are not +0
// are kept, side by side in a pool in the order of the vertices, and bit c
// of wmask tells that weight c is among them; the place in the pool of
// every 64th vertex is noted.
struct SurfaceKey {
    float x, y, z;  // in the surface's frame
    short category;
    unsigned char boundary;
    unsigned char wmask;
};
struct SurfaceNormal {
    float nx, ny, nz;
    int uses;
};
// A stored triangle: its corners by vertex number (SurfaceLayout).
struct SurfaceTri {
    int other;
    int v[3];
};
// Pages of 2 MB (of 16-byte records), which a large block fills with a
// fault per 2 MB.  A surface laid out in slabs keeps a store per slab, the
// last page of each only partly used: its pages come from the heap as
// they are (plain).
constexpr int kSurfaceShift = 17;
struct SurfaceStore {
    SurfacePages<SurfaceKey, kSurfaceShift> key;
    SurfacePages<SurfaceNormal, kSurfaceShift> normal;
    SurfacePages<float, kSurfaceShift + 2> pool;
    SurfacePages<unsigned, kSurfaceShift + 2> pool_at;  // [g / 64]: pool place of vertex g
    SurfacePages<SurfaceTri, kSurfaceShift> tri;
    long nverts, npool, ntris;
};

// How a surface lays out its stores.  A surface made to be drawn from a
// structured block keeps each material in slabs: runs of zone numbers,
// whole layers of the grid, each with a store of its own for the
// vertices and triangles of its zones' rows.  A triangle of zone z uses
// vertices of zones z - reach .. z + reach alone, so that a drawing that
// goes through the zones in order can give back a slab's triangles once
// it has passed the slab, and its vertices reach zones later.  A vertex's
// number is its slab << shift | its number in the slab's store.  Every
// other surface has one slab: vertex numbers are those of the store.
struct SurfaceLayout {
    int slabs;        // stores per material
    int shift;        // bits of a vertex's number in its store
    long slab_zones;  // zones of a slab (of every zone when there is one slab)
    long reach;
    bool weights;     // the vertices keep their weights of the zone's corners
};

// One zone's rows of one material.  Its vcount vertices are numbered on
// from vstart in the store of the zone's slab; a row that gains a vertex
// when others have been made after it goes on in further runs (more:
// their number in the zone table's list, -1 for none), which a search
// walks after the first in order.  The triangles lie side by side from
// tstart with room for tcap; a row without room at the end of the store
// moves there, leaving its old place unused.
struct SurfaceZoneRows {
    int zone;
    int vstart, vcount;
    int more;
    int tstart, tcount, tcap;
};
// The bounds of a row's vertices (NaN left out), which the searches of the
// build read: kept beside the rows until the surface is built.
struct SurfaceRowBounds {
    float lo[3], hi[3];
};
// The zones that have rows, found by zone number in an open-addressed
// table (and, for the zones of the block, first in a bit per zone), each
// with a row number per material (-1 for none); rows are made for the
// materials a zone holds only.
struct SurfaceZones {
    // Full pages of rows (7 MB) and row numbers (2 MB) lie in huge pages, so
    // that a large block fills them with a fault per 2 MB.  The bounds, freed
    // when the surface is built, stay in pages of the heap (1.5 MB), where
    // the drawing that follows takes their room again.
    static constexpr int kPageShift = 18;
    struct Slot {
        int zone;   // -1: free
        int place;  // among the zones with rows
    };
    SurfaceLayout layout;
    int nmat;
    Slot *slots;
    long nslots;  // a power of two from 64, at most three quarters of them taken
    unsigned long long *placed;  // bit z: zone z has a place (zones of the block only)
    long nzones;
    SurfacePages<int, 19> row_of;  // [place * nmat + material index]: row number, or -1
    long nplaces;
    SurfacePages<SurfaceZoneRows, kPageShift> rows;
    SurfacePages<SurfaceRowBounds, 16> bounds;  // [row]; none once built
    long nrows;
    // The further runs of rows: vertices in the first run, then each
    // further run's first vertex and count.
    struct Runs {
        int first;
        std::vector<std::pair<int, int>> more;
    };
    std::vector<Runs> runs;  // [row.more]
    // For readers: the runs of each material's rows by first vertex
    // number, made again when the material has gained vertices.
    struct RunAt {
        long start;
        int count;
        int row;
        int before;  // the row's vertices in earlier runs
    };
    std::vector<std::vector<RunAt>> read_runs;  // [material]
    std::vector<long> read_nverts;              // [material]: vertices when made, -1 none

    SurfaceZoneRows &row(long at) const { return rows.at(at); }
    // Eight zones in a row share a cache line of slots; the rows are spread.
    long first_slot(int z) const
    {
        const unsigned long long u = static_cast<unsigned>(z);
        const int bits = __builtin_ctzl(static_cast<unsigned long>(nslots)) - 3;  // nslots >= 64
        const unsigned long long line = ((u >> 3) * 0x9E3779B97F4A7C15ull) >> (64 - bits);
        return static_cast<long>(line << 3 | (u & 7));
    }
    // Zone z's place among the zones with rows, or -1.
    long place_of(int z) const
    {
        if (z >= 0 && z < nzones && !((placed[z >> 6] >> (z & 63)) & 1)) return -1;
        return slot_place(z);
    }
    // The same from the slots alone, for a zone already known to be placed
    // (or outside the block).
    long slot_place(int z) const
    {
        for (long k = first_slot(z);; k = (k + 1) & (nslots - 1)) {
            if (slots[k].zone == z) return slots[k].place;
            if (slots[k].zone < 0) return -1;
        }
    }
    int &row_number(long place, int m) const { return row_of.at(place * nmat + m); }
    // Row number of material m in zone z, or -1.
    long row_at(int m, int z) const
    {
        const long p = place_of(z);
        return p < 0 ? -1 : row_number(p, m);
    }
    // The slab of zone z's rows: a zone outside the block lies in the last.
    int slab_of(int z) const
    {
        if (layout.slabs == 1) return 0;
        if (z < 0 || z >= nzones) return layout.slabs - 1;
        const long s = z / layout.slab_zones;
        return s < layout.slabs ? static_cast<int>(s) : layout.slabs - 1;
    }
    // A vertex's number from its slab and its number in the slab's store,
    // and back.
    int vertex_number(int slab, long g) const { return static_cast<int>(static_cast<long>(slab) << layout.shift | g); }
    int slab_of_vertex(long v) const { return static_cast<int>(v >> layout.shift); }
    long in_store(long v) const { return v & ((1L << layout.shift) - 1); }
};

// The store of material m's slab (SurfaceLayout).
inline SurfaceStore &surface_store(const MaterialSurface *s, int m, int slab)
{
    return s->store[static_cast<long>(m) * s->zones->layout.slabs + slab];
}
// The store that holds zone z's rows of material m.
inline SurfaceStore &surface_zone_store(const MaterialSurface *s, int m, int z)
{
    return surface_store(s, m, s->zones->slab_of(z));
}
// Vertex v of material m (by its number).
inline SurfaceKey &surface_key(const MaterialSurface *s, int m, long v)
{
    const SurfaceZones *zs = s->zones;
    return surface_store(s, m, zs->slab_of_vertex(v)).key.at(zs->in_store(v));
}
inline SurfaceNormal &surface_normal(const MaterialSurface *s, int m, long v)
{
    const SurfaceZones *zs = s->zones;
    return surface_store(s, m, zs->slab_of_vertex(v)).normal.at(zs->in_store(v));
}

// Whether the surface keeps one side of each face: a surface made for a
// picture (its vertices without weights) is lit from both sides, so a
// face drawn with one winding looks as it does with both; the reversed
// copy is not kept (the triangles of category 2, which repeat an
// interface or a zone's face towards the null material from the null
// side, and the second winding of a clean zone's face towards it).
inline bool mir_one_side(const MaterialSurface *s) { return s->zones && !s->zones->layout.weights; }

// Calls run(first vertex in the row's store st, count) for each run of
// row r's vertices in order, pieces within one page of the store each.
template <class Run>
void for_each_run(const SurfaceZones &zs, const SurfaceStore &st, const SurfaceZoneRows &r, Run run)
{
    const long page = st.key.page();
    auto pieces = [&](long g, long n) {
        while (n > 0) {
            const long piece = std::min(n, page - (g & (page - 1)));
            run(g, static_cast<int>(piece));
            g += piece;
            n -= piece;
        }
    };
    if (r.more < 0) {
        pieces(r.vstart, r.vcount);
        return;
    }
    const SurfaceZones::Runs &runs = zs.runs[r.more];
    pieces(r.vstart, runs.first);
    for (const std::pair<int, int> &m : runs.more) pieces(m.first, m.second);
}

// Zone z's place among the zones with rows, made when it has none.
long zone_place(SurfaceZones *zs, int z);
// A new row of material m for zone z at place (its number).  (Making a
// row may move the rows of the first page.)
long new_row(SurfaceZones *zs, long place, int z, int m);
// A new vertex at the end of the store, the last of row r: its number in
// the store.  (Its weights go into the pool next.)
long new_vertex(SurfaceZones *zs, SurfaceStore &st, SurfaceZoneRows &r);
// Triangle t at the end of row r's triangles.
void new_triangle(SurfaceStore &st, SurfaceZoneRows &r, const SurfaceTri &t);
// The place in the pool of the weights of the store's vertex g.
long weight_place(const SurfaceStore &st, long g);

// The table of the zones with rows freed (give_back: to the heap at once),
// the stores left: what a drawing that gives its records back needs no
// longer once it knows its rows.
void mir_free_surface_zones(MaterialSurface *s, bool give_back);

// The number of the i-th vertex of a row.
long surface_row_vertex(const MaterialSurface *s, const SurfaceZoneRows &r, int i);
// Vertex v of material m as a reader sees it (in the world).
void surface_vertex(const MaterialSurface *s, int m, long v, SurfaceVertex *out);

// The search scratch of the accumulator (engine/plots/mir/mir_accum.cpp).
SurfaceWork *mir_new_surface_work(const MaterialSurface *s);
void mir_delete_surface_work(SurfaceWork *w);

#endif
