// The keys of the data kept between plots (mwd_cache.h,
// mwd_cache_keys.cpp): what a read or a definition's value is found
// again by.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_KEYS_H
#define KVX_ENGINE_DATA_MWD_CACHE_KEYS_H

#include <functional>
#include <set>
#include <string>

#include "engine/data/mwd.h"
#include "engine/data/mwd_cache_stamps.h"

namespace mwd_cache_internal {

// Names of definitions, found by a plain text too (without a copy).
using DefvarNames = std::set<std::string, std::less<>>;

// The key of a read of those names from db as the window stands, with
// the stamp of its file; false for data that is never kept.
bool read_key(DBfile *db, const char *const *names, int count, std::string &k, FileStamp *stamp);
// The key of a definition's value: its text and those of the definitions
// it names (as they stand for the active window), the window's file,
// folder and selections, and whether materials are read; false for a value
// that is not kept.  defvars gathers the definitions the key holds.
bool value_key(const char *name, int needs_mats, std::string &k, DefvarNames &defvars, FileStamp *stamp);

}  // namespace mwd_cache_internal

#endif
