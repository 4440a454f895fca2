// The reads of the data kept between plots (mwd_cache.h): a read kept
// with the stamps of its file and of the member files it opened, and
// found again while they stand.  The rest of the store is in the other
// mwd_cache_*.cpp files, one concern each: kept arrays and the records
// that hold them (arrays, share), what is worked out from them (memos),
// the entries and their budgets (budget), the stamps of files (stamps),
// the keys (keys), definitions' values (defvar), live objects (live),
// dropping (drop), the release when memory runs short (release) and the
// figures of checks (checks).
#include "engine/data/mwd_cache.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_defvar.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_keys.h"
#include "engine/data/mwd_cache_release.h"
#include "engine/data/mwd_cache_stamps.h"

using namespace mwd_cache_internal;

namespace {

// The member files of the read under way, with the versions read.
bool noting = false;
std::vector<FileStamp> &members = *new std::vector<FileStamp>;

}  // namespace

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

void mwd_cache_note_member(DBfile *file, const FileVersion &version)
{
    Busy busy_here;
    if (noting && file && file->name)
        members.push_back(FileStamp{file->name, version});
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
    unique_stamps(members);
    for (const FileStamp &m : members) {
        // A member whose version is not known cannot be told unchanged.
        if (m.version == FileVersion()) {
            refuse();
            return;
        }
        files.push_back(m);
    }
    Entry *e = keep(Kind::Read, key, db, mwd, files);
    if (!e) {
        // Not kept, the data still came from these files.
        note_sources(files);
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
