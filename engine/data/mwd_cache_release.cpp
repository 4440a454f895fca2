// The guard of the records of the data kept between plots (mwd_cache.h),
// and the release of everything kept when memory runs short, from any
// thread (mwd_cache_release.h says who may be in the records when).
#include <sched.h>

#include <atomic>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_release.h"

namespace mwd_cache_internal {

std::atomic<int> in_use{NOBODY};
thread_local int depth = 0;
thread_local int changing = 0;

Busy::Busy()
{
    if (depth++ > 0)
        return;
    for (int none = NOBODY; !in_use.compare_exchange_weak(none, ENGINE, std::memory_order_acquire); none = NOBODY)
        sched_yield();
}

Busy::~Busy()
{
    if (--depth == 0)
        in_use.store(NOBODY, std::memory_order_release);
}

}  // namespace mwd_cache_internal

using namespace mwd_cache_internal;

std::size_t MWD_CacheRelease(void)
{
    // On the engine's thread within the store: what no operation under way
    // holds goes, unless a map is being changed.
    if (depth > 0)
        return changing > 0 ? 0 : release_unpinned();
    // Not while the engine's thread is in the records.
    int nobody = NOBODY;
    if (!in_use.compare_exchange_strong(nobody, RELEASER, std::memory_order_acquire))
        return 0;
    depth++;
    const std::size_t bytes = release_unpinned();
    depth--;
    in_use.store(NOBODY, std::memory_order_release);
    return bytes;
}
