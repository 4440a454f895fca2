// The figures of the data kept between plots (mwd_cache.h) for checks:
// what is kept and how often it was found, and whether a kept array was
// changed by one of its holders.
#include "engine/data/mwd_cache.h"

#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_release.h"

using namespace mwd_cache_internal;

MwdCacheStats MWD_CacheStats(void)
{
    Busy busy_here;
    MwdCacheStats s = stats;
    s.entries = static_cast<int>(entries.size());
    s.arrays = static_cast<int>(kept_arrays.size());
    s.holders = 0;
    for (const auto &kv : kept_arrays)
        s.holders += kv.second.holders;
    s.bytes = kept_array_bytes;
    s.entry_bytes = entry_array_bytes;
    s.again_bytes = again_array_bytes;
    s.plotted = 0;
    s.again = 0;
    for (const Entry *e = oldest; e; e = e->newer) {
        s.plotted += !e->users.empty();
        s.again += e->again;
    }
    return s;
}

void MWD_CacheSetChecking(int on) { checking = on != 0; }

int MWD_CacheCheck(void)
{
    Busy busy_here;
    int changed = 0;
    for (const auto &kv : kept_arrays)
        if (kv.second.summed && sum_of(kv.first, kv.second.bytes) != kv.second.sum)
            changed++;
    return changed;
}

