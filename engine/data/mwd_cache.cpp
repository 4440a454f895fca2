// The data kept between plots (mwd_cache.h): reads kept and found again,
// the plots' data, the dropping of what is kept, the budget as asked for
// and the figures of checks.  The rest of the store is in the files that
// engine/data/mwd_cache_internal.h names.
#include "engine/data/mwd_cache.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/mwd_cache_internal.h"
#include "engine/data/mwd_file.h"

using namespace mwd_cache_internal;

namespace {

// The member files of the read under way.
bool noting = false;
std::vector<std::string> &members = *new std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------------------
// Reads

int mwd_cache_find_read(DBfile *db, const char *const *names, int count, MWD **out)
{
    Busy busy_here;
    *out = nullptr;
    stats.reads++;
    // The member files are noted from a miss on, until the read is kept
    // or ends: a search that runs out of memory starts no read.
    noting = false;
    members.clear();
    std::string key;
    FileStamp stamp;
    if (!names || count <= 0 || !read_key(db, names, count, key, &stamp)) {
        noting = true;
        return -1;
    }
    Entry *e = find_valid(key);
    if (!e) {
        noting = true;
        return -1;
    }
    const Pinned pin(e);
    use(e);
    promote(e);
    replay_origins(e);
    note_read(e);
    *out = share(e->kept);
    stats.read_hits++;
    return 0;
}

void mwd_cache_note_member(DBfile *file)
{
    Busy busy_here;
    if (noting && file && file->name)
        members.push_back(file->name);
}

void mwd_cache_keep_read(DBfile *db, const char *const *names, int count, MWD *mwd, MWD **out)
{
    Busy busy_here;
    *out = nullptr;
    GivenMwd given(mwd);
    const bool were_noting = noting;
    noting = false;
    // Not kept: the read is the caller's, and the values computed from it
    // cannot be kept either.
    auto refuse = [&] {
        refuse_keeping();
        *out = given.release();
    };
    std::string key;
    std::vector<FileStamp> files(1);
    if (!mwd || !were_noting || !read_key(db, names, count, key, &files[0])) {
        refuse();
        return;
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (const std::string &m : members) {
        FileStamp s;
        if (!stamp_of(m, &s)) {
            refuse();
            return;
        }
        files.push_back(std::move(s));
    }
    Entry *e = keep(Kind::Read, key, db, mwd, std::move(files));
    if (!e) {
        refuse();
        return;
    }
    given.release();
    const Pinned pin(e);
    if (mwd->nblocks > 0) {
        e->origins = true;
        e->blockorigin = mwd->blockorigin;
        e->grouporigin = mwd->grouporigin;
    }
    note_read(e);
    *out = share(mwd);
}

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
// Dropping

void MWD_CacheDropFile(DBfile *db)
{
    Busy busy_here;
    if (!db)
        return;
    generation++;
    live_answers.erase(db);
    drop_if([&](const Entry &e) { return e.db == db; });
}

void MWD_CacheDropAll(void)
{
    Busy busy_here;
    generation++;
    live_answers.clear();
    drop_if([](const Entry &) { return true; });
}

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

unsigned long MWD_CacheGeneration(void)
{
    Busy busy_here;
    return generation;
}

void MWD_CacheSetLimit(std::size_t bytes)
{
    Busy busy_here;
    set_limit = bytes;
    trim();
}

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

