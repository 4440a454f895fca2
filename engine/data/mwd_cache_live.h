// What the live links answered in their present states, kept by the data
// kept between plots (mwd_cache_live.cpp), as the dropping lets it go.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_LIVE_H
#define KVX_ENGINE_DATA_MWD_CACHE_LIVE_H

#include "engine/data/mwd.h"

namespace mwd_cache_internal {

// The answers of the link's present state forgotten (its state ended),
// or those of every link with none.  Takes no memory.
void forget_live_answers(DBfile *link);

}  // namespace mwd_cache_internal

#endif
