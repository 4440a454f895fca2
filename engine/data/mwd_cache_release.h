// The guard of the records of the data kept between plots (mwd_cache.h):
// who is in them, so that a release of what is kept when memory runs
// short (MWD_CacheRelease, mwd_cache_release.cpp) may come from any
// thread.  Every part of the store enters its records through Busy.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_RELEASE_H
#define KVX_ENGINE_DATA_MWD_CACHE_RELEASE_H

#include <atomic>

namespace mwd_cache_internal {

// Who is in the store's records.  The engine's own thread enters them
// (Busy, at any depth) in every function of the store; another thread
// enters them only to give back what is kept when it found no memory
// (MWD_CacheRelease), and only while the engine's thread is out.  So the
// engine's thread waits, rarely, for such a release to end.
//
// A release asked for on the engine's thread while it is in the records
// (an allocation of the store's, or of code the store called, found no
// memory) drops every entry that no operation under way holds (Pinned,
// mwd_cache_entries.h), so that what the running command does not hold
// still goes.  Only while the store inserts into its maps (Changing: an
// allocation there finds them half made) does such a release give
// nothing.  Every operation that allocates while it refers to an entry
// pins the entry first; the walks over the entries and the drops allocate
// nothing.
constexpr int NOBODY = 0, ENGINE = 1, RELEASER = 2;
extern std::atomic<int> in_use;
extern thread_local int depth;     // Busy records of this thread under way
extern thread_local int changing;  // Changing records of this thread under way

struct Busy {
    Busy();
    ~Busy();
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

struct Changing {
    Changing() { changing++; }
    ~Changing() { changing--; }
    Changing(const Changing &) = delete;
    Changing &operator=(const Changing &) = delete;
};

}  // namespace mwd_cache_internal

#endif
