// What is worked out from kept arrays and kept with them (mwd_cache.h):
// ranges and extremes of values, the outer faces and the edge list of a
// zone list.  The lists count towards the budget while an entry holds the
// array they were worked out from.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_memos.h"
#include "engine/data/mwd_cache_release.h"

namespace mwd_cache_internal {

void free_memos(Memos &m)
{
    for (FacesMemo &f : m.faces)
        free_facelist_record(f.faces);
    for (EdgesMemo &e : m.edges) {
        std::free(e.start);
        std::free(e.upper);
    }
}

}  // namespace mwd_cache_internal

using namespace mwd_cache_internal;

namespace {

// Lists worked out from an array count with it while an entry holds it.
void add_memo_bytes(KeptArray &k, std::size_t bytes)
{
    k.memo_bytes += bytes;
    if (k.in_again > 0)
        again_array_bytes += bytes;
    if (k.in_entries > 0) {
        entry_array_bytes += bytes;
        trim();
    }
}

bool same_key(const MwdRangeKey &a, const MwdRangeKey &b)
{
    return a.how == b.how && std::memcmp(a.args, b.args, sizeof a.args) == 0;
}

}  // namespace

bool mwd_cache_find_range(const void *array, const MwdRangeKey &key, float *min_out, float *max_out, bool *seen)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        for (const RangeMemo &r : k->memos.ranges)
            if (same_key(r.key, key)) {
                *min_out = r.min;
                *max_out = r.max;
                *seen = r.seen;
                stats.range_hits++;
                return true;
            }
    return false;
}

void mwd_cache_keep_range(const void *array, const MwdRangeKey &key, float min, float max, bool seen)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        k->memos.ranges.push_back({key, min, max, seen});
}

bool mwd_cache_find_extremes(const void *array, int datatype, int nels, MwdExtremes *out)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        for (const ExtremesMemo &x : k->memos.extremes)
            if (x.datatype == datatype && x.nels == nels) {
                *out = x.e;
                return true;
            }
    return false;
}

void mwd_cache_keep_extremes(const void *array, int datatype, int nels, const MwdExtremes &e)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        k->memos.extremes.push_back({datatype, nels, e});
}

DBfacelist *mwd_cache_find_faces(const int *nodelist, long start, int first, int nnodes, const std::string &zones)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(nodelist))
        for (const FacesMemo &f : k->memos.faces)
            if (f.start == start && f.first == first && f.nnodes == nnodes && f.zones == zones) {
                stats.faces_hits++;
                return share(f.faces);
            }
    return nullptr;
}

DBfacelist *mwd_cache_keep_faces(const int *nodelist, long start, int first, int nnodes, const std::string &zones,
                                 DBfacelist *fl)
{
    Busy busy_here;
    // fl is the store's from here: kept, handed back, or freed when memory
    // runs out before it is either.
    std::unique_ptr<DBfacelist, void (*)(DBfacelist *)> given(fl, free_facelist_record);
    KeptArray *k = kept_of(nodelist);
    if (!k || !fl)
        return given.release();
    // Everything is had before the memo is made: the memo's room, its
    // arrays' holds and the caller's share.  The node list stays kept
    // meanwhile: the caller's record holds it.
    FacesMemo memo{start, first, nnodes, zones, fl};
    if (k->memos.faces.size() == k->memos.faces.capacity())
        k->memos.faces.reserve(2 * k->memos.faces.size() + 1);
    FreshHolds fresh([fl](auto fn) { arrays_of(fl, fn); });
    DBfacelist *shared = share(fl);
    fresh.commit();
    given.release();
    k->memos.faces.push_back(std::move(memo));
    std::size_t bytes = 0;
    arrays_of(fl, [&](void *&p) {
        if (p)
            bytes += malloc_usable_size(p);
    });
    add_memo_bytes(*k, bytes);
    return shared;
}

bool mwd_cache_find_edges(const int *nodelist, int nnodes, const std::string &zones, const int **start,
                          const int **upper, int *nedges)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(nodelist))
        for (const EdgesMemo &e : k->memos.edges)
            if (e.nnodes == nnodes && e.zones == zones) {
                *start = e.start;
                *upper = e.upper;
                *nedges = e.nedges;
                stats.edges_hits++;
                return true;
            }
    return false;
}

bool mwd_cache_keep_edges(const int *nodelist, int nnodes, const std::string &zones, int *start, int *upper,
                          int nedges)
{
    Busy busy_here;
    KeptArray *k = kept_of(nodelist);
    if (!k)
        return false;
    try {
        EdgesMemo memo{nnodes, zones, start, upper, nedges};
        k->memos.edges.push_back(std::move(memo));
    } catch (...) {
        // Given to be kept: freed when they cannot be.
        std::free(start);
        std::free(upper);
        throw;
    }
    add_memo_bytes(*k, malloc_usable_size(start) + malloc_usable_size(upper));
    return true;
}

