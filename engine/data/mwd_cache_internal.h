// What the parts of the kept-data store (engine/data/mwd_cache*.cpp) share
// among themselves: the kept arrays with their holders and what is worked
// out from them (mwd_cache_arrays.cpp), the guard of the store's records
// and the release from any thread (mwd_cache_release.cpp), the records
// handed out that share kept arrays (mwd_cache_share.cpp), the stamps of
// the files data came from (mwd_cache_stamps.cpp), the entries with their
// order of use and the budget (mwd_cache_budget.cpp), the keys of reads
// and values (mwd_cache_keys.cpp), the values of definitions under
// evaluation (mwd_cache_defvar.cpp) and the memos of ranges, faces and
// edges (mwd_cache_memos.cpp); the reads, the plots' data and the
// dropping are in mwd_cache.cpp.  None of it is for the store's callers,
// who see engine/data/mwd_cache.h alone.
#ifndef KVX_ENGINE_DATA_MWD_CACHE_INTERNAL_H
#define KVX_ENGINE_DATA_MWD_CACHE_INTERNAL_H

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"

namespace mwd_cache_internal {

// ---------------------------------------------------------------- the guard (mwd_cache_release.cpp)

// Who is in the store's records.  The engine's own thread enters them
// (Busy, at any depth) in every function of the store; another thread
// enters them only to give back what is kept when it found no memory
// (MWD_CacheRelease), and only while the engine's thread is out.  So the
// engine's thread waits, rarely, for such a release to end.
//
// A release asked for on the engine's thread while it is in the records
// (an allocation of the store's, or of code the store called, found no
// memory) drops every entry that no operation under way holds (Pinned),
// so that what the running command does not hold still goes.  Only while
// the store inserts into its maps (Changing: an allocation there finds
// them half made) does such a release give nothing.  Every operation that
// allocates while it refers to an entry pins the entry first; the walks
// over the entries and the drops allocate nothing.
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

// ---------------------------------------------------------------- kept arrays (mwd_cache_arrays.cpp)

struct RangeMemo {
    MwdRangeKey key;
    float min, max;
    bool seen;
};

struct ExtremesMemo {
    int datatype, nels;
    MwdExtremes e;
};

struct FacesMemo {
    long start;
    int first, nnodes;
    std::string zones;
    DBfacelist *faces;   // kept: its arrays are kept arrays
};

struct EdgesMemo {
    int nnodes;
    std::string zones;
    int *start, *upper;  // owned
    int nedges;
};

struct KeptArray {
    long holders = 0;
    std::size_t bytes = 0;
    // References from the records of entries, and the bytes of the face
    // and edge lists worked out from it: while an entry holds the array,
    // both count towards the bytes the entries keep.
    long in_entries = 0;
    long in_again = 0;   // of those, from entries used again
    std::size_t memo_bytes = 0;
    bool summed = false;
    uint64_t sum = 0;
    std::vector<RangeMemo> ranges;
    std::vector<ExtremesMemo> extremes;
    std::vector<FacesMemo> faces;
    std::vector<EdgesMemo> edges;
};

// The store's own records live as long as the program: records freed by
// the destructors of other files' statics at exit still give their arrays
// back here.
extern std::unordered_map<const void *, KeptArray> &kept_arrays;
extern std::size_t kept_array_bytes;
extern bool checking;

uint64_t sum_of(const void *p, std::size_t n);
// One more holder of p (kept from now on when it was not).  Takes memory
// only for an array not kept yet; then, when none is left, it throws
// std::bad_alloc with nothing changed.
void hold(void *p);
// One holder fewer; the array is released with the last.
void let_go(void *p);
// Takes back a hold whose record still owns p: one holder fewer, and with
// the last p is no longer kept but stays as it is.  Takes no memory.
void unhold(void *p);
bool is_kept(const void *p);
// The record of a kept array, none for another.
KeptArray *kept_of(const void *p);
// A kept face list's record freed, its kept arrays given back.
void free_facelist_record(DBfacelist *fl);

// The arrays of each record: fn(void *&) on every array field, the value
// arrays of each component included.

template <typename T, typename Fn>
void field(T *&p, Fn &fn)
{
    void *q = p;
    fn(q);
    p = static_cast<T *>(q);
}

template <typename Fn>
void arrays_of(DBquadmesh *m, Fn fn)
{
    for (void *&c : m->coords)
        fn(c);
}

template <typename Var, typename Fn>
void var_arrays(Var *v, Fn &fn)
{
    for (int c = 0; v->vals && c < v->nvals; c++)
        fn(v->vals[c]);
    if constexpr (mwd_has_mixvals<Var>)
        for (int c = 0; v->mixvals && c < v->nvals; c++)
            fn(v->mixvals[c]);
}

template <typename Fn>
void arrays_of(DBquadvar *v, Fn fn) { var_arrays(v, fn); }
template <typename Fn>
void arrays_of(DBucdvar *v, Fn fn) { var_arrays(v, fn); }
template <typename Fn>
void arrays_of(DBmeshvar *v, Fn fn) { var_arrays(v, fn); }

template <typename Fn>
void arrays_of(DBzonelist *z, Fn fn)
{
    field(z->shapecnt, fn);
    field(z->shapesize, fn);
    field(z->shapetype, fn);
    field(z->nodelist, fn);
    field(z->zoneno, fn);
    field(z->gzoneno, fn);
}

template <typename Fn>
void arrays_of(DBfacelist *f, Fn fn)
{
    field(f->nodelist, fn);
    field(f->shapecnt, fn);
    field(f->shapesize, fn);
    field(f->typelist, fn);
    field(f->types, fn);
    field(f->nodeno, fn);
    field(f->zoneno, fn);
}

template <typename Fn>
void arrays_of(DBedgelist *e, Fn fn)
{
    field(e->edge_beg, fn);
    field(e->edge_end, fn);
}

template <typename Fn>
void arrays_of(DBucdmesh *m, Fn fn)
{
    for (void *&c : m->coords)
        fn(c);
    if (m->faces)
        arrays_of(m->faces, fn);
    if (m->zones)
        arrays_of(m->zones, fn);
    if (m->edges)
        arrays_of(m->edges, fn);
    field(m->gnodeno, fn);
    field(m->node_data, fn);
}

template <typename Fn>
void arrays_of(DBpointmesh *m, Fn fn)
{
    for (void *&c : m->coords)
        fn(c);
}

template <typename Fn>
void arrays_of(DBmaterial *m, Fn fn)
{
    field(m->matnos, fn);
    field(m->matlist, fn);
    fn(m->mix_vf);
    field(m->mix_next, fn);
    field(m->mix_mat, fn);
    field(m->mix_zone, fn);
}

template <typename Fn>
void arrays_of(DBmatspecies *s, Fn fn)
{
    field(s->nmatspec, fn);
    fn(s->species_mf);
    field(s->speclist, fn);
    field(s->mix_speclist, fn);
}

template <typename Block, typename Fn>
void block_arrays(Block *b, Fn fn)
{
    if (!b)
        return;
    if (b->mesh)
        arrays_of(b->mesh, fn);
    for (int v = 0; b->vars && v < b->nvars; v++)
        if (b->vars[v])
            arrays_of(b->vars[v], fn);
    if constexpr (!std::is_same<Block, PMD>::value) {
        if (b->mat)
            arrays_of(b->mat, fn);
        if (b->matspecies)
            arrays_of(b->matspecies, fn);
    }
}

template <typename Fn>
void mwd_arrays(const MWD *m, Fn fn)
{
    for (int b = 0; b < m->nqmesh; b++)
        block_arrays(m->qmd[b], fn);
    for (int b = 0; b < m->numesh; b++)
        block_arrays(m->umd[b], fn);
    for (int b = 0; b < m->npmesh; b++)
        block_arrays(m->pmd[b], fn);
}

// The kept arrays of a record given back, their fields none.
template <typename R>
void detach(R *r)
{
    Busy busy_here;
    if (!r || kept_arrays.empty())
        return;
    arrays_of(r, [](void *&p) {
        if (is_kept(p)) {
            let_go(p);
            p = nullptr;
        }
    });
}

// Every kept array of the record replaced by a copy of its own.
template <typename R>
void own(R *r)
{
    Busy busy_here;
    if (!r || kept_arrays.empty())
        return;
    arrays_of(r, [](void *&p) { p = mwd_own(p); });
}

// Holds every array of a record that is not kept yet, all or none: walk(fn)
// calls fn(void *&) on each array field.  Until commit() the holds are
// taken back when it goes, the arrays staying the record's as they were,
// so that an operation that runs out of memory after holding them leaves
// the store as it found it.  An array met twice is held once.
class FreshHolds {
  public:
    template <typename Walk>
    explicit FreshHolds(Walk walk)
    {
        std::size_t n = 0;
        walk([&n](void *&p) { n += p != nullptr; });
        fresh_.reserve(n);
        try {
            walk([this](void *&p) {
                if (p && !is_kept(p)) {
                    hold(p);
                    fresh_.push_back(p);
                }
            });
        } catch (...) {
            undo();
            throw;
        }
    }
    ~FreshHolds() { undo(); }
    FreshHolds(const FreshHolds &) = delete;
    FreshHolds &operator=(const FreshHolds &) = delete;
    void commit() { fresh_.clear(); }

  private:
    void undo()
    {
        for (void *p : fresh_)
            unhold(p);
        fresh_.clear();
    }
    std::vector<void *> fresh_;
};

// A record given to the store to keep: freed with MWD_Free when the
// operation ends without keeping it or handing it back.
using GivenMwd = MwdOwner;

// ---------------------------------------------------------------- records handed out (mwd_cache_share.cpp)

// A record of the caller's that holds the same arrays as the kept one.
MWD *share(const MWD *m);
DBfacelist *share(const DBfacelist *f);

// ---------------------------------------------------------------- stamps (mwd_cache_stamps.cpp)

// What a file was when data read from it was kept.  A file rewritten in
// place, replaced, renamed over or touched differs in one of these; the
// change time moves with every write and every change of the file's times
// and no user can set it back, so a file rewritten with its old
// modification time put back differs too.
struct FileStamp {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime, ctime;
};

bool stamp_of(const std::string &path, FileStamp *s);
bool same_stamp(const FileStamp &a, const FileStamp &b);
// Each stamp once.
void unique_stamps(std::vector<FileStamp> &files);
// Whether the file is still as its stamp says.
bool unchanged(const FileStamp &s);

// ---------------------------------------------------------------- entries and the budget (mwd_cache_budget.cpp)

// A read of the window's file, a defined variable's value, or an object
// a live simulation sent (kept until its next state).
enum class Kind { Read, Value, Object };

// Names of definitions, found by a plain text too (without a copy).
using DefvarNames = std::set<std::string, std::less<>>;

struct SliceParams {
    bool set = false;
    float plane[4], to_plane[16], to_world[16];
    int origin_set = 0;   // an orthogonal slice's 2-D origin (DisplayDBState)
    double origin[2] = {0, 0};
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
// The budget MWD_CacheSetLimit set; 0 for the environment's or the default.
extern std::size_t set_limit;
extern const void *current_user;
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

// The budgets, with one more entry of `more` bytes.  Everything kept
// within the first, what was used once going first: the budget set, else
// the largest entry and KVX_KEPT_DATA_DEFAULT more, so that the field a
// session's plots take stays however large, while what was worked out
// from it and no plot shows goes soon.  What was used again within the
// second: the budget set, else the larger of KVX_KEPT_AGAIN_LEAST and
// twice the largest entry, at most a quarter of the smaller of the
// machine's memory and the process's address space.
std::size_t once_budget(std::size_t more = 0);
std::size_t again_budget(std::size_t more = 0);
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

// ---------------------------------------------------------------- live states (mwd_cache_live.cpp)

// What each live link answered about its objects in its present state, by
// the key of the question; dropped with the state (MWD_CacheDropFile).
extern std::unordered_map<DBfile *, std::map<std::string, std::string>> &live_answers;

// ---------------------------------------------------------------- keys (mwd_cache_keys.cpp)

// The key of a read of those names from db as the window stands, with
// the stamp of its file; false for data that is never kept.
bool read_key(DBfile *db, const char *const *names, int count, std::string &k, FileStamp *stamp);
// The key of a definition's value: its text and those of the definitions
// it names (as they stand for the active window), the window's file,
// folder and selections, and whether materials are read; false for a value
// that is not kept.
bool value_key(const char *name, int needs_mats, std::string &k, DefvarNames &defvars, FileStamp *stamp);

// ---------------------------------------------------------------- values under evaluation (mwd_cache_defvar.cpp)

// The evaluations under way made a read (or took a value): its files are
// theirs too, and the entry, the source of a definition, is used again.
void note_read(Entry *e);
// The evaluations under way read data that is not kept: their values are
// not kept either.
void refuse_keeping();
// The window's block and group origins as the entry's read or value set them.
void replay_origins(const Entry *e);

}  // namespace mwd_cache_internal

#endif
