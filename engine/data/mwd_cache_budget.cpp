// The entries of the data kept between plots (mwd_cache.h), each a kept
// MWD with its key and the files it came from, in the order of their last
// use; the plots that hold them; the budgets that bound what no plot
// uses, as set and asked for, and the trim to them.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_release.h"
#include "engine/shell/messages.h"

namespace mwd_cache_internal {

std::unordered_map<std::string, std::unique_ptr<Entry>> &entries =
    *new std::unordered_map<std::string, std::unique_ptr<Entry>>;
// The list of entries by last use, through their own links, so that
// walking and dropping them takes no memory.
Entry *oldest = nullptr, *newest = nullptr;
// Bytes of the arrays entries hold, each once, with the lists worked out
// from them: what the budget bounds.
std::size_t entry_array_bytes = 0;
std::size_t again_array_bytes = 0;
MwdCacheStats stats = {};
unsigned long use_clock = 0;
unsigned long generation = 0;

namespace {

// The budget MWD_CacheSetLimit set; 0 for the environment's or the default.
std::size_t set_limit = 0;
// The plot whose data is fetched now (MwdCacheUser), none between plots.
const void *current_user = nullptr;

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

// The kept arrays of m held by one more (step 1) or one fewer (step -1) of
// the entries that the count `holds` counts; *bytes sums the arrays that
// one of them holds.
void count_holds(MWD *m, long KeptArray::*holds, std::size_t *bytes, int step)
{
    mwd_arrays(m, [=](void *&p) {
        KeptArray *k = kept_of(p);
        if (!k)
            return;
        if (step > 0 && (k->*holds)++ == 0)
            *bytes += k->bytes + k->memo_bytes;
        else if (step < 0 && --(k->*holds) == 0)
            *bytes -= k->bytes + k->memo_bytes;
    });
}

// The arrays of m held by one entry more, or one fewer.
void enter_entries(MWD *m) { count_holds(m, &KeptArray::in_entries, &entry_array_bytes, 1); }
void leave_entries(MWD *m) { count_holds(m, &KeptArray::in_entries, &entry_array_bytes, -1); }

// The arrays of m held by one entry used again more (step 1) or fewer
// (step -1).
void count_again(MWD *m, int step) { count_holds(m, &KeptArray::in_again, &again_array_bytes, step); }

}  // namespace

void drop(Entry *e)
{
    if (!e)
        return;
    unlink_entry(e);
    if (e->again)
        count_again(e->kept, -1);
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

// The setting's value in megabytes (KVX_KEPT_DATA_MB), or -1 when the
// environment sets none.  A value that is not a whole number of megabytes
// is refused, once, with a message: the default budgets hold.
long environment_budget_mb()
{
    static const long mb = [] {
        const char *text = std::getenv(KVX_KEPT_DATA_ENV);
        if (!text)
            return -1L;
        long v = 0;
        bool whole = *text != '\0';
        for (const char *c = text; whole && *c; c++) {
            whole = *c >= '0' && *c <= '9' && v <= (KVX_KEPT_DATA_MAX_MB - (*c - '0')) / 10;
            v = v * 10 + (*c - '0');
        }
        if (whole)
            return v;
        ErrorMsgf("%s=\"%s\" is not a whole number of megabytes from 0 to %ld: the default budgets of kept data "
                  "hold.",
                  KVX_KEPT_DATA_ENV, text, KVX_KEPT_DATA_MAX_MB);
        return -1L;
    }();
    return mb;
}

// The budget as set (MWD_CacheSetLimit, else the environment); false when
// neither sets one.
bool budget_setting(std::size_t *bytes)
{
    if (set_limit) {
        *bytes = set_limit;
        return true;
    }
    const long mb = environment_budget_mb();
    *bytes = mb >= 0 ? std::size_t(mb) << 20 : 0;
    return mb >= 0;
}

std::size_t largest_entry(std::size_t more)
{
    std::size_t most = more;
    for (const Entry *e = oldest; e; e = e->newer)
        most = std::max(most, e->bytes);
    return most;
}

// A quarter of the smaller of the machine's memory and the address space
// the process may have (as it is now: it may be limited from outside).
std::size_t memory_quarter()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    std::size_t most = pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : SIZE_MAX;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = std::min<std::size_t>(most, limit.rlim_cur);
    return most / 4;
}

// The keys of entries used once that the budget dropped, by a digest of
// their text, the latest last: an entry asked for again under one of them
// is kept as used again.  A fixed list, so that remembering takes no
// memory.
constexpr int GHOSTS = 64;
std::size_t ghosts[GHOSTS];
int ghost_count = 0;

std::size_t digest(const std::string &key) { return std::hash<std::string>()(key); }

void forget_ghost(int i)
{
    std::memmove(ghosts + i, ghosts + i + 1, sizeof ghosts[0] * static_cast<std::size_t>(ghost_count - i - 1));
    ghost_count--;
}

void remember(const Entry *e)
{
    if (ghost_count == GHOSTS)
        forget_ghost(0);
    ghosts[ghost_count++] = digest(e->key);
}

// Where the key is remembered; -1 when it is not.
int ghost_of(const std::string &key)
{
    const std::size_t d = digest(key);
    for (int i = 0; i < ghost_count; i++)
        if (ghosts[i] == d)
            return i;
    return -1;
}

// Whether the trim may drop e: no plot uses it, no operation under way
// holds it, and it is no object of a live state (kept until the state
// ends).
bool trimmable(const Entry *e, const Entry *spare, unsigned long since)
{
    return e != spare && e->users.empty() && e->pins == 0 && e->kind != Kind::Object &&
           (since == NOT_SINCE || e->last_use <= since);
}

// The budgets, with one more entry of `more` bytes.  Everything kept
// within the first, what was used once going first: the budget set, else
// the largest entry and KVX_KEPT_DATA_DEFAULT more, so that the field a
// session's plots take stays however large, while what was worked out
// from it and no plot shows goes soon.  What was used again within the
// second: the budget set, else the larger of KVX_KEPT_AGAIN_LEAST and
// twice the largest entry, at most a quarter of the smaller of the
// machine's memory and the process's address space.
std::size_t once_budget(std::size_t more = 0)
{
    std::size_t set;
    if (budget_setting(&set))
        return set;
    return largest_entry(more) + KVX_KEPT_DATA_DEFAULT;
}

std::size_t again_budget(std::size_t more = 0)
{
    std::size_t set;
    if (budget_setting(&set))
        return set;
    return std::min(std::max(KVX_KEPT_AGAIN_LEAST, 2 * largest_entry(more)), memory_quarter());
}

}  // namespace

void trim(const Entry *spare, unsigned long since)
{
    const std::size_t once = once_budget(), again = again_budget();
    // What was used once goes while everything kept passes the first
    // budget, values before reads (a value is worked out again from what
    // it read sooner than that is read again), each the one used longest
    // ago first; the budget remembers its key.
    for (const Kind kind : {Kind::Value, Kind::Read})
        for (Entry *e = oldest; e && entry_array_bytes > once;) {
            Entry *next = e->newer;
            if (!e->again && e->kind == kind && trimmable(e, spare, since)) {
                remember(e);
                drop(e);
            }
            e = next;
        }
    // What was used again goes, in the same order, while it passes its own.
    for (const Kind kind : {Kind::Value, Kind::Read})
        for (Entry *e = oldest; e && again_array_bytes > again;) {
            Entry *next = e->newer;
            if (e->again && e->kind == kind && trimmable(e, spare, since))
                drop(e);
            e = next;
        }
}

void promote(Entry *e)
{
    if (!e || e->again)
        return;
    e->again = true;
    count_again(e->kept, 1);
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

// An entry used now: the newest, and held by the plot under way.  The
// room for the plot is had first, so that an entry whose plot finds no
// memory for it stays as it was.
void use(Entry *e)
{
    const bool new_user =
        current_user && std::find(e->users.begin(), e->users.end(), current_user) == e->users.end();
    if (new_user && e->users.size() == e->users.capacity())
        e->users.reserve(2 * e->users.size() + 1);
    unlink_entry(e);
    link_newest(e);
    e->last_use = ++use_clock;
    if (new_user)
        e->users.push_back(current_user);
}

// Makes mwd a kept record under key; the entry, or none when it cannot
// be kept (larger than the budget set, and no plot under way).  All the
// memory it takes is had before anything changes: one that runs out
// throws with the store as it was and mwd as it came.
Entry *keep(Kind kind, const std::string &key, DBfile *db, MWD *mwd, std::vector<FileStamp> files,
            unsigned long since)
{
    const std::size_t bytes = distinct_bytes(mwd);
    // Asked for again soon after the budget let it go: used again.
    const int ghost = kind == Kind::Object ? -1 : ghost_of(key);
    const bool again = kind == Kind::Object || ghost >= 0;
    if (!current_user && kind != Kind::Object && bytes > (again ? again_budget(bytes) : once_budget(bytes)))
        return nullptr;
    auto e = std::make_unique<Entry>();
    e->kind = kind;
    e->key = key;
    e->db = db;
    e->kept = mwd;
    e->bytes = bytes;
    e->files = std::move(files);
    if (current_user)
        e->users.reserve(1);
    // The record's arrays are kept from now on: a fresh one gets its first
    // holder, one kept already (the record was handed out) is held by the
    // record as before.
    FreshHolds fresh([mwd](auto fn) { mwd_arrays(mwd, fn); });
    Entry *raw = e.get();
    // An entry of the same key (its files changed) is replaced.
    std::unique_ptr<Entry> old;
    {
        const Changing inserting;
        auto slot = entries.try_emplace(key).first;
        old = std::move(slot->second);
        slot->second = std::move(e);
    }
    fresh.commit();
    // Nothing below takes memory.
    if (old)
        drop(old.get());
    if (ghost >= 0)
        forget_ghost(ghost);
    enter_entries(mwd);
    if (again)
        promote(raw);
    link_newest(raw);
    {
        const Pinned pin(raw);
        use(raw);
    }
    trim(raw, since);
    return raw;
}

Entry *find_valid(const std::string &key)
{
    auto it = entries.find(key);
    if (it == entries.end())
        return nullptr;
    Entry *e = it->second.get();
    bool valid = true;
    {
        const Pinned pin(e);
        for (const FileStamp &f : e->files)
            if (!unchanged(f)) {
                valid = false;
                break;
            }
    }
    if (valid)
        return e;
    generation++;
    drop(e);
    return nullptr;
}

std::size_t release_unpinned()
{
    const std::size_t before = kept_array_bytes;
    drop_if([](const Entry &e) { return e.pins == 0; });
    return before - kept_array_bytes;
}

}  // namespace mwd_cache_internal

using namespace mwd_cache_internal;

// ---------------------------------------------------------------------------
// The plots' data

MwdCacheUser::MwdCacheUser(const void *plot) : before_(current_user)
{
    Busy busy_here;
    // What the plot used before is what it uses no more, unless it finds
    // it again now.
    for (Entry *e = oldest; e; e = e->newer)
        e->users.erase(std::remove(e->users.begin(), e->users.end(), plot), e->users.end());
    current_user = plot;
}

MwdCacheUser::~MwdCacheUser()
{
    Busy busy_here;
    current_user = before_;
    trim();
}

void MWD_CacheForgetUser(const void *plot)
{
    Busy busy_here;
    if (!plot)
        return;
    bool used = false;
    for (Entry *e = oldest; e; e = e->newer) {
        const auto end = std::remove(e->users.begin(), e->users.end(), plot);
        used = used || end != e->users.end();
        e->users.erase(end, e->users.end());
    }
    if (used)
        trim();
}

// ---------------------------------------------------------------------------
// The budgets as set and asked for

std::size_t MWD_CacheLimit(void)
{
    Busy busy_here;
    return once_budget();
}

std::size_t MWD_CacheAgainLimit(void)
{
    Busy busy_here;
    return again_budget();
}

void MWD_CacheSetLimit(std::size_t bytes)
{
    Busy busy_here;
    set_limit = bytes;
    trim();
}
