// The entries of the data kept between plots (mwd_cache.h): each a kept
// MWD with its key and the files it came from, in the order of their last
// use, and the budgets that bound them (mwd_cache_budget.cpp).
#ifndef KVX_ENGINE_DATA_MWD_CACHE_ENTRIES_H
#define KVX_ENGINE_DATA_MWD_CACHE_ENTRIES_H

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_keys.h"
#include "engine/data/mwd_cache_stamps.h"

namespace mwd_cache_internal {

// A read of the window's file, a defined variable's value, or an object
// a live simulation sent (kept until its next state).
enum class Kind { Read, Value, Object };

struct SliceParams {
    bool set = false;
    float plane[4], to_plane[16], to_world[16];
};

struct Entry {
    Kind kind;
    std::string key;
    DBfile *db;
    MWD *kept;                   // the kept record
    std::size_t bytes;           // of its arrays, each once
    Entry *older = nullptr, *newer = nullptr;  // the entries by last use
    // Used again (found a second time, the source of a definition, or
    // asked for again soon after the budget let it go): it is kept within
    // the larger budget, after everything used once.
    bool again = false;
    unsigned long last_use = 0;  // use_clock at its last use
    // The files it came from: for a read the window's file and the member
    // files it opened, for a value those of every read its evaluation made.
    std::vector<FileStamp> files;
    // A read of a multi-block object sets the window's origins, and so
    // does a value that made one.
    bool origins = false;
    int blockorigin = 1, grouporigin = 1;
    // A value: the definitions its text holds, and the slice parameters
    // its evaluation left in the window.
    DefvarNames defvars;
    SliceParams slice;
    // The plots whose data it gave (MwdCacheUser): it stays, whatever the
    // budget, while one of them does.
    std::vector<const void *> users;
    // Operations under way that refer to it (Pinned): a release on their
    // thread leaves it.
    int pins = 0;
};

// An entry held by the operation under way while it lives.
class Pinned {
  public:
    explicit Pinned(Entry *e) : e_(e)
    {
        if (e_)
            e_->pins++;
    }
    ~Pinned()
    {
        if (e_)
            e_->pins--;
    }
    Pinned(const Pinned &) = delete;
    Pinned &operator=(const Pinned &) = delete;

  private:
    Entry *e_;
};

extern std::unordered_map<std::string, std::unique_ptr<Entry>> &entries;
// The list of entries by last use, through their own links, so that
// walking and dropping them takes no memory.
extern Entry *oldest, *newest;
// Bytes of the arrays entries hold, each once, with the lists worked out
// from them: what the budget of what is used once bounds; and the same of
// the entries used again, which their own budget bounds.
extern std::size_t entry_array_bytes;
extern std::size_t again_array_bytes;
// The figures MWD_CacheStats gives of the uses of the store.
extern MwdCacheStats stats;
// Counts the uses of entries: each use stamps the entry with the next.
extern unsigned long use_clock;
// MWD_CacheGeneration's number.
extern unsigned long generation;

// Drops an entry: its record goes, and with it every array no other
// record holds.  Takes no memory.
void drop(Entry *e);

// Drops the entries pred picks, walking the list of use: dropping one
// never drops another, and takes no memory.
template <typename Pred>
void drop_if(Pred pred)
{
    for (Entry *e = oldest; e;) {
        Entry *next = e->newer;
        if (pred(*e))
            drop(e);
        e = next;
    }
}

// Drops the entries that no plot uses, but `spare` and those used after
// use_clock was `since`, until they are within the budgets.
constexpr unsigned long NOT_SINCE = ~0UL;
void trim(const Entry *spare = nullptr, unsigned long since = NOT_SINCE);
// The entry is used again from now on.
void promote(Entry *e);
// An entry used now: the newest, and held by the plot under way.
void use(Entry *e);
// Makes mwd a kept record under key; the entry, or none when it cannot
// be kept (larger than its budget, and no plot under way).  What it was
// computed from (the entries used after use_clock was `since`) stays.
Entry *keep(Kind kind, const std::string &key, DBfile *db, MWD *mwd, std::vector<FileStamp> files,
            unsigned long since = NOT_SINCE);
// The entry of key when its files are as they were; none when there is
// none, or when its files changed (it is dropped then).
Entry *find_valid(const std::string &key);
// Gives back every entry that no operation under way holds; the bytes
// that went with them.  Takes no memory.
std::size_t release_unpinned();

}  // namespace mwd_cache_internal

#endif
