// The values of defined variables kept between plots (mwd_cache.h): the
// evaluations under way gather the files of the reads they make, and a
// value is kept when everything it read can be kept; a changed definition
// drops every value that used it.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_defvar.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_keys.h"
#include "engine/data/mwd_cache_release.h"
#include "engine/data/mwd_cache_stamps.h"
#include "engine/data/mwd_file.h"
#include "engine/data/window_db.h"

namespace mwd_cache_internal {
namespace {

// The values under evaluation, innermost last: the files of the reads
// they made, and whether everything they read can be kept.
struct Evaluation {
    unsigned long begun = 0;  // use_clock when it began
    std::vector<FileStamp> files;
    bool keepable = true;
    bool origins = false;
    int blockorigin = 1, grouporigin = 1;
    SliceParams slice_before;
    bool sliced = false;   // a slice was stored while it ran
};
std::vector<Evaluation> &evaluations = *new std::vector<Evaluation>;

SliceParams window_slice()
{
    SliceParams s;
    if (const DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow())) {
        s.set = true;
        std::memcpy(s.plane, st->slice_plane, sizeof s.plane);
        std::memcpy(s.to_plane, st->slice_to_plane, sizeof s.to_plane);
        std::memcpy(s.to_world, st->plane_to_world, sizeof s.to_world);
    }
    return s;
}

bool same_slice(const SliceParams &a, const SliceParams &b)
{
    return a.set == b.set && std::memcmp(a.plane, b.plane, sizeof a.plane) == 0 &&
           std::memcmp(a.to_plane, b.to_plane, sizeof a.to_plane) == 0 &&
           std::memcmp(a.to_world, b.to_world, sizeof a.to_world) == 0;
}

}  // namespace

// The evaluations under way made a read (or took a value): its files are
// theirs too, and the entry, the source of a definition, is used again.
void note_read(Entry *e)
{
    note_sources(e->files);
    if (evaluations.empty())
        return;
    // The stamps each evaluation takes, and the room for them, are had
    // before any evaluation changes.
    std::vector<std::vector<FileStamp>> taken(evaluations.size(), e->files);
    for (Evaluation &ev : evaluations)
        if (ev.files.capacity() - ev.files.size() < e->files.size())
            ev.files.reserve(std::max(2 * ev.files.size(), ev.files.size() + e->files.size()));
    promote(e);
    for (std::size_t i = 0; i < evaluations.size(); i++) {
        Evaluation &ev = evaluations[i];
        ev.files.insert(ev.files.end(), std::make_move_iterator(taken[i].begin()),
                        std::make_move_iterator(taken[i].end()));
        if (e->origins) {
            ev.origins = true;
            ev.blockorigin = e->blockorigin;
            ev.grouporigin = e->grouporigin;
        }
    }
}

void refuse_keeping()
{
    for (Evaluation &ev : evaluations)
        ev.keepable = false;
}

void replay_origins(const Entry *e)
{
    if (e->origins)
        SetDBOrigins(MWD_ActiveWindow(), e->blockorigin, e->grouporigin);
}

}  // namespace mwd_cache_internal

using namespace mwd_cache_internal;

MWD *mwd_cache_find_defvar(const char *name, int needs_mats)
{
    Busy busy_here;
    stats.defvars++;
    std::string key;
    DefvarNames defvars;
    FileStamp stamp;
    if (!name || !value_key(name, needs_mats, key, defvars, &stamp))
        return nullptr;
    // It stands while the files of every read it made stand.
    Entry *e = find_valid(key);
    if (!e)
        return nullptr;
    const Pinned pin(e);
    use(e);
    replay_origins(e);
    if (e->slice.set) {
        if (DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow())) {
            std::memcpy(st->slice_plane, e->slice.plane, sizeof e->slice.plane);
            std::memcpy(st->slice_to_plane, e->slice.to_plane, sizeof e->slice.to_plane);
            std::memcpy(st->plane_to_world, e->slice.to_world, sizeof e->slice.to_world);
        }
        mwd_cache_note_slice();
    }
    promote(e);
    note_read(e);
    MWD *value = share(e->kept);
    stats.defvar_hits++;
    return value;
}

long mwd_cache_begin_defvar(void)
{
    Busy busy_here;
    Evaluation ev;
    ev.begun = use_clock;
    ev.slice_before = window_slice();
    evaluations.push_back(ev);
    return static_cast<long>(evaluations.size()) - 1;
}

MWD *mwd_cache_keep_defvar(long mark, const char *name, int needs_mats, MWD *mwd)
{
    Busy busy_here;
    GivenMwd given(mwd);
    if (mark < 0 || mark >= static_cast<long>(evaluations.size()))
        return given.release();
    // The enclosing evaluations have noted the reads of this one as they
    // were made (note_read, refuse_keeping).
    Evaluation ev = std::move(evaluations[static_cast<std::size_t>(mark)]);
    evaluations.resize(static_cast<std::size_t>(mark));
    if (!mwd || !ev.keepable || !name)
        return given.release();
    std::string key;
    DefvarNames defvars;
    std::vector<FileStamp> files(1);
    if (!value_key(name, needs_mats, key, defvars, &files[0]))
        return given.release();
    files.insert(files.end(), std::make_move_iterator(ev.files.begin()), std::make_move_iterator(ev.files.end()));
    unique_stamps(files);
    // What it was computed from stays: it is used again.
    Entry *e = keep(Kind::Value, key, MWD_WindowDB(MWD_ActiveWindow()), mwd, std::move(files), ev.begun);
    if (!e)
        return given.release();
    given.release();
    const Pinned pin(e);
    e->defvars = std::move(defvars);
    e->origins = ev.origins;
    e->blockorigin = ev.blockorigin;
    e->grouporigin = ev.grouporigin;
    const SliceParams after = window_slice();
    if (ev.sliced || !same_slice(after, ev.slice_before))
        e->slice = after;
    return share(mwd);
}

void mwd_cache_note_slice(void)
{
    for (Evaluation &ev : evaluations)
        ev.sliced = true;
}

void mwd_cache_forget_defvar(const char *name)
{
    Busy busy_here;
    if (!name)
        return;
    generation++;
    drop_if([&](const Entry &e) { return e.kind == Kind::Value && e.defvars.count(name) != 0; });
}

