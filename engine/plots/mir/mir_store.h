// How the material surface accumulator keeps its surfaces: per material a
// store of vertices and triangles in pages, and the table of the zones
// that have rows.  Only the accumulator and the 3-D front ends that reach
// into its rows include this; readers go through MaterialSurface's rows
// (verts[m][z], tris[m][z]) or SurfaceZoneOrder (engine/plots/mir/mir_surface.h).
#ifndef KVX_PLOTS_MIR_STORE_H
#define KVX_PLOTS_MIR_STORE_H

#include "engine/plots/mir/mir_surface.h"

// Items of one kind in pages of 1 << Shift.  The first page grows to full
// size (from first items, at least 64), moved each time, before a second
// is made, so that a small surface takes little room; full pages never
// move.  Item k is at(k).
template <class T, int Shift> struct SurfacePages {
    static constexpr long kPage = 1L << Shift;
    T **pages;
    long npages, pages_cap;
    long room;  // items below room have a place
    long first;
    T &at(long k) const { return pages[k >> Shift][k & (kPage - 1)]; }
    T *ptr(long k) const { return pages[k >> Shift] + (k & (kPage - 1)); }
};

// Each material keeps its vertices in a store of its own, numbered in the
// order they were made, in two records of 16 bytes: what a neighbour search
// compares (four to a cache line) and the normal with the uses.  Only
// weights that are not +0 are kept, side by side in a pool in the order of
// the vertices, and bit c of wmask tells that weight c is among them; the
// place in the pool of every 64th vertex is noted.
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
// A stored triangle: its corners by vertex number in the material's store.
struct SurfaceTri {
    int other;
    int v[3];
};
constexpr int kSurfaceShift = 17;  // 2 MB pages of 16-byte records
struct SurfaceStore {
    SurfacePages<SurfaceKey, kSurfaceShift> key;
    SurfacePages<SurfaceNormal, kSurfaceShift> normal;
    SurfacePages<float, kSurfaceShift + 2> pool;
    SurfacePages<unsigned, kSurfaceShift + 2> pool_at;  // [g / 64]: pool place of vertex g
    SurfacePages<SurfaceTri, kSurfaceShift> tri;
    long nverts, npool, ntris;
};

// One zone's rows of one material.  Its vcount vertices are numbered on
// from vstart; a row that gains a vertex when others have been made after
// it goes on in further runs (more: their number in the accumulator's
// list, -1 for none), which a search walks after the first in order.
// The triangles lie side by side from tstart with room for tcap; a row
// without room at the end of the store moves there, leaving its old place
// unused.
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
};

// The vertex number of the i-th vertex of a row.
long surface_row_vertex(const MaterialSurface *s, const SurfaceZoneRows &r, int i);
// Vertex g of material m as a reader sees it (in the world).
void surface_vertex(const MaterialSurface *s, int m, long g, SurfaceVertex *out);

#endif
