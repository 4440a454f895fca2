// The entries of the data kept between plots (mwd_cache.h), each a kept
// MWD with its key and the files it came from, in the order of their last
// use; the budget that bounds what no plot uses, and the trim to it.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/data/mwd_cache_internal.h"

namespace mwd_cache_internal {

std::unordered_map<std::string, std::unique_ptr<Entry>> &entries =
    *new std::unordered_map<std::string, std::unique_ptr<Entry>>;
// The list of entries by last use, through their own links, so that
// walking and dropping them takes no memory.
Entry *oldest = nullptr, *newest = nullptr;
// Bytes of the arrays entries hold, each once, with the lists worked out
// from them: what the budget bounds.
std::size_t entry_array_bytes = 0;
// The budget MWD_CacheSetLimit set; 0 for the environment's or the default.
std::size_t set_limit = 0;
const void *current_user = nullptr;
MwdCacheStats stats = {};

namespace {

void unlink_entry(Entry *e)
{
    (e->older ? e->older->newer : oldest) = e->newer;
    (e->newer ? e->newer->older : newest) = e->older;
    e->older = e->newer = nullptr;
}

void link_newest(Entry *e)
{
    e->older = newest;
    e->newer = nullptr;
    (newest ? newest->newer : oldest) = e;
    newest = e;
}

// The arrays of m held by one entry more, or one fewer.
void enter_entries(MWD *m)
{
    mwd_arrays(m, [](void *&p) {
        auto it = p ? kept_arrays.find(p) : kept_arrays.end();
        if (it != kept_arrays.end() && it->second.in_entries++ == 0)
            entry_array_bytes += it->second.bytes + it->second.memo_bytes;
    });
}

void leave_entries(MWD *m)
{
    mwd_arrays(m, [](void *&p) {
        auto it = p ? kept_arrays.find(p) : kept_arrays.end();
        if (it != kept_arrays.end() && --it->second.in_entries == 0)
            entry_array_bytes -= it->second.bytes + it->second.memo_bytes;
    });
}

}  // namespace

void drop(Entry *e)
{
    if (!e)
        return;
    unlink_entry(e);
    leave_entries(e->kept);
    MWD *kept = e->kept;
    e->kept = nullptr;
    auto it = entries.find(e->key);
    std::unique_ptr<Entry> gone;
    if (it != entries.end() && it->second.get() == e) {
        gone = std::move(it->second);
        entries.erase(it);
    }
    if (kept)
        MWD_Free(kept);
}

namespace {

// The budget in megabytes the environment sets (KVX_KEPT_DATA_MB), or
// -1 when it sets none (or no number).
long environment_budget_mb()
{
    static const long mb = [] {
        const char *text = std::getenv(KVX_KEPT_DATA_ENV);
        if (!text || !*text)
            return -1L;
        char *end = nullptr;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        return errno == 0 && end && *end == '\0' && v >= 0 && v <= (1L << 30) ? v : -1L;
    }();
    return mb;
}

// The budget as set (MWD_CacheSetLimit, else the environment), 0 when
// neither sets one.
std::size_t budget_setting()
{
    if (set_limit)
        return set_limit;
    const long mb = environment_budget_mb();
    return mb >= 0 ? std::size_t(mb) << 20 : 0;
}

std::size_t largest_entry(std::size_t more)
{
    std::size_t most = more;
    for (const Entry *e = oldest; e; e = e->newer)
        most = std::max(most, e->bytes);
    return most;
}

}  // namespace

// The bytes the entries may take, with one more entry of `more` bytes:
// the budget set, else the largest single entry and the default beyond
// it, so that the field the plots of a session take stays, however large,
// while what was worked out from it and no plot shows goes.
std::size_t budget(std::size_t more)
{
    if (set_limit || environment_budget_mb() >= 0)
        return budget_setting();
    return largest_entry(more) + KVX_KEPT_DATA_DEFAULT;
}

// Drops the entries that no plot uses, but `spare`, until the entries take
// no more than the budget: the values of definitions first, then what was
// read, each the one used longest ago first.  A value is worked out again
// from what it read sooner than that is read again.
void trim(const Entry *spare)
{
    for (const Kind kind : {Kind::Value, Kind::Read})
        for (Entry *e = oldest; e && entry_array_bytes > budget();) {
            Entry *next = e->newer;
            if (e != spare && e->kind == kind && e->users.empty())
                drop(e);
            e = next;
        }
}

namespace {

// The bytes of m's arrays, each once.
std::size_t distinct_bytes(MWD *m)
{
    std::vector<const void *> arrays;
    mwd_arrays(m, [&](void *&p) {
        if (p)
            arrays.push_back(p);
    });
    std::sort(arrays.begin(), arrays.end());
    arrays.erase(std::unique(arrays.begin(), arrays.end()), arrays.end());
    std::size_t n = 0;
    for (const void *p : arrays)
        n += malloc_usable_size(const_cast<void *>(p));
    return n;
}

}  // namespace

// An entry used now: the newest, and held by the plot under way.
void use(Entry *e)
{
    unlink_entry(e);
    link_newest(e);
    if (current_user && std::find(e->users.begin(), e->users.end(), current_user) == e->users.end())
        e->users.push_back(current_user);
}

// Makes mwd a kept record under key; the entry, or none when it cannot
// be kept (larger than the budget set, and no plot under way).
Entry *keep(Kind kind, const std::string &key, DBfile *db, MWD *mwd, std::vector<FileStamp> files)
{
    const std::size_t bytes = distinct_bytes(mwd);
    if (!current_user && bytes > budget(bytes))
        return nullptr;
    if (auto old = entries.find(key); old != entries.end())
        drop(old->second.get());
    // The record's arrays are kept from now on: a fresh one gets its first
    // holder, one kept already (the record was handed out) is held by the
    // record as before.
    mwd_arrays(mwd, [](void *&p) {
        if (!is_kept(p))
            hold(p);
    });
    auto e = std::make_unique<Entry>();
    e->kind = kind;
    e->key = key;
    e->db = db;
    e->kept = mwd;
    e->bytes = bytes;
    e->files = std::move(files);
    Entry *raw = e.get();
    entries[key] = std::move(e);
    enter_entries(mwd);
    link_newest(raw);
    use(raw);
    trim(raw);
    return raw;
}

// Whether the files of an entry are as they were; an entry whose files
// changed is dropped.
bool still_valid(Entry *e)
{
    for (const FileStamp &f : e->files)
        if (!unchanged(f)) {
            drop(e);
            return false;
        }
    return true;
}

}  // namespace mwd_cache_internal
