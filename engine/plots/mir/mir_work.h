// The accumulator's working state beside its stores, as the adding of
// triangles keeps it (mir_accum.cpp alone uses it).
#ifndef KVX_PLOTS_MIR_WORK_H
#define KVX_PLOTS_MIR_WORK_H

#include <cmath>
#include <utility>
#include <vector>

#include "engine/plots/mir/mir_store.h"
#include "engine/plots/mir/mir_surface.h"

// What the accumulator keeps beside the stores to add triangles: the
// neighbourhood last searched with the rows of each material in it, in its
// order (the same list of zones finds them again, and a row that a zone of
// it gains joins them); the row each material last added to; and zones'
// places looked up lately.
struct SurfaceWork {
    // A row of the neighbourhood with what a search reads of it (the
    // triangle's own row kept up to date as it grows).
    struct Row {
        int k;     // place in neigh
        int at;    // row number
        int slab;  // of the row's zone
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
        if (!misses) {
            fetch_rows(zs, nneigh);
            return;
        }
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
        fetch_rows(zs, nneigh);
    }
    // The row numbers of the zones placed fetched, for all at once.
    void fetch_rows(const SurfaceZones *zs, int nneigh) const
    {
        for (int k = 0; k < nneigh; k++) {
            const long p = places[static_cast<size_t>(k)];
            if (p >= 0) __builtin_prefetch(&zs->row_number(p, 0));
        }
    }
    // The bounds of every 64 vertices of each store (a material's, or one
    // slab's of it), by vertex number in the store (NaN left out): a search
    // passes over those that keep clear of a triangle's corners whole.
    static constexpr int kChunkShift = 6;
    static constexpr long kChunkSize = 1L << kChunkShift;
    struct Chunk {
        float lo[4], hi[4];
    };
    std::vector<std::vector<Chunk>> chunks;  // [material * slabs + slab]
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
        long g;       // the vertex in its store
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
    void note_vertex(long store, long g, const float p[3])
    {
        std::vector<Chunk> &c = chunks[static_cast<size_t>(store)];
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

#endif
