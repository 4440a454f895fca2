// The dropping of the data kept between plots (mwd_cache.h) when what it
// came from changes: a file reopened or closed, a time state or folder
// moved, a live state ended.  Each drop moves the generation on, so that
// what was worked out from data before it is known to be stale.
#include "engine/data/mwd_cache.h"

#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_live.h"
#include "engine/data/mwd_cache_release.h"

using namespace mwd_cache_internal;

void MWD_CacheDropFile(DBfile *db)
{
    Busy busy_here;
    if (!db)
        return;
    generation++;
    forget_live_answers(db);
    drop_if([&](const Entry &e) { return e.db == db; });
}

void MWD_CacheDropAll(void)
{
    Busy busy_here;
    generation++;
    forget_live_answers(nullptr);
    drop_if([](const Entry &) { return true; });
}

unsigned long MWD_CacheGeneration(void)
{
    Busy busy_here;
    return generation;
}
