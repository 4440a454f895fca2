// The data kept between plots (mwd_cache.h): the kept arrays with the
// number of records that hold each and what was worked out from them, the
// entries (a read or a defined variable's value, each a kept MWD with its
// key and the files it came from), and the records handed out.
#include "engine/data/mwd_cache.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brek/value_memory.h"
#include "engine/data/expr.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "engine/data/mwd_file.h"

namespace {

// ---------------------------------------------------------------------------
// Kept arrays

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
    std::size_t memo_bytes = 0;
    bool summed = false;
    uint64_t sum = 0;
    std::vector<RangeMemo> ranges;
    std::vector<ExtremesMemo> extremes;
    std::vector<FacesMemo> faces;
    std::vector<EdgesMemo> edges;
};

// The cache's own records live as long as the program: records freed by
// the destructors of other files' statics at exit still give their arrays
// back here.
std::unordered_map<const void *, KeptArray> &kept_arrays = *new std::unordered_map<const void *, KeptArray>;
std::size_t kept_array_bytes = 0;
bool checking = false;

// Who is in the cache's records.  The engine's own thread enters them
// (Busy, at any depth) in every function below; another thread enters
// them only to give back what is kept when it found no memory
// (MWD_CacheRelease), and only while the engine's thread is out.  So the
// engine's thread waits, rarely, for such a release to end, and a release
// asked for while the cache changes its records on the same thread (an
// allocation of the cache's own that found no memory) gives nothing.
constexpr int NOBODY = 0, ENGINE = 1, RELEASER = 2;
std::atomic<int> in_use{NOBODY};
thread_local int depth = 0;  // Busy records of this thread under way

struct Busy {
    Busy()
    {
        if (depth++ > 0)
            return;
        for (int none = NOBODY; !in_use.compare_exchange_weak(none, ENGINE, std::memory_order_acquire);
             none = NOBODY)
            sched_yield();
    }
    ~Busy()
    {
        if (--depth == 0)
            in_use.store(NOBODY, std::memory_order_release);
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

uint64_t sum_of(const void *p, std::size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    uint64_t h = 1469598103934665603ULL;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        h = (h ^ w) * 1099511628211ULL;
    }
    for (; i < n; i++)
        h = (h ^ b[i]) * 1099511628211ULL;
    return h;
}

void free_facelist_record(DBfacelist *fl);

// The memos of an array that nobody holds any more.
void drop_memos(KeptArray &k)
{
    for (FacesMemo &f : k.faces)
        free_facelist_record(f.faces);
    for (EdgesMemo &e : k.edges) {
        std::free(e.start);
        std::free(e.upper);
    }
}

// One more holder of p (kept from now on when it was not).
void hold(void *p)
{
    if (!p)
        return;
    KeptArray &k = kept_arrays[p];
    if (k.holders++ == 0) {
        k.bytes = malloc_usable_size(p);
        kept_array_bytes += k.bytes;
        if (checking) {
            k.sum = sum_of(p, k.bytes);
            k.summed = true;
        }
    }
}

// One holder fewer; the array is released with the last.
void let_go(void *p)
{
    auto it = kept_arrays.find(p);
    if (it == kept_arrays.end())
        return;
    if (--it->second.holders > 0)
        return;
    KeptArray k = std::move(it->second);
    kept_arrays.erase(it);
    kept_array_bytes -= k.bytes;
    drop_memos(k);
    db_ReleaseValues(p);
}

bool is_kept(const void *p) { return p && kept_arrays.count(p) != 0; }

// ---------------------------------------------------------------------------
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

template <typename R>
void own(R *r)
{
    Busy busy_here;
    if (!r || kept_arrays.empty())
        return;
    arrays_of(r, [](void *&p) { p = mwd_own(p); });
}

void free_facelist_record(DBfacelist *fl)
{
    Busy busy_here;
    detach(fl);
    DBFreeFacelist(fl);
}

// ---------------------------------------------------------------------------
// Records of the caller's sharing the arrays of kept ones

char **dup_texts(char *const *texts, int n, char **out)
{
    for (int i = 0; i < n; i++)
        out[i] = mwd_strdup(texts[i]);
    return out;
}

void **share_pointers(void *const *arrays, int n)
{
    if (!arrays)
        return nullptr;
    void **out = mwd_new_array<void *>(n > 0 ? n : 1);
    for (int i = 0; i < n; i++) {
        out[i] = arrays[i];
        hold(out[i]);
    }
    return out;
}

template <typename R>
R *copy_record(const R *src, R *(*alloc)(void))
{
    R *r = mwd_checked(alloc());
    *r = *src;
    return r;
}

// A copy of a zone, face or edge list that holds the same arrays.
template <typename R>
R *share_list(const R *src, R *(*alloc)(void))
{
    if (!src)
        return nullptr;
    R *r = copy_record(src, alloc);
    arrays_of(r, [](void *&p) { hold(p); });
    return r;
}

DBzonelist *share(const DBzonelist *z) { return share_list(z, DBAllocZonelist); }
DBfacelist *share(const DBfacelist *f) { return share_list(f, DBAllocFacelist); }
DBedgelist *share(const DBedgelist *e) { return share_list(e, DBAllocEdgelist); }

DBquadmesh *share(const DBquadmesh *m)
{
    if (!m)
        return nullptr;
    DBquadmesh *r = copy_record(m, DBAllocQuadmesh);
    r->name = mwd_strdup(m->name);
    dup_texts(m->labels, 3, r->labels);
    dup_texts(m->units, 3, r->units);
    arrays_of(r, [](void *&p) { hold(p); });
    return r;
}

template <typename Var>
void share_var_texts(Var *r, const Var *v)
{
    r->name = mwd_strdup(v->name);
    r->units = mwd_strdup(v->units);
    r->label = mwd_strdup(v->label);
    r->vals = share_pointers(v->vals, v->nvals);
    if constexpr (mwd_has_mixvals<Var>)
        r->mixvals = share_pointers(v->mixvals, v->nvals);
}

DBquadvar *share(const DBquadvar *v)
{
    if (!v)
        return nullptr;
    DBquadvar *r = copy_record(v, DBAllocQuadvar);
    share_var_texts(r, v);
    return r;
}

DBucdvar *share(const DBucdvar *v)
{
    if (!v)
        return nullptr;
    DBucdvar *r = copy_record(v, DBAllocUcdvar);
    share_var_texts(r, v);
    return r;
}

DBmeshvar *share(const DBmeshvar *v)
{
    if (!v)
        return nullptr;
    DBmeshvar *r = copy_record(v, DBAllocMeshvar);
    share_var_texts(r, v);
    return r;
}

DBucdmesh *share(const DBucdmesh *m)
{
    if (!m)
        return nullptr;
    DBucdmesh *r = copy_record(m, DBAllocUcdmesh);
    r->name = mwd_strdup(m->name);
    dup_texts(m->labels, 3, r->labels);
    dup_texts(m->units, 3, r->units);
    for (void *&c : r->coords)
        hold(c);
    r->faces = share(m->faces);
    r->zones = share(m->zones);
    r->edges = share(m->edges);
    hold(r->gnodeno);
    hold(r->node_data);
    return r;
}

DBpointmesh *share(const DBpointmesh *m)
{
    if (!m)
        return nullptr;
    DBpointmesh *r = copy_record(m, DBAllocPointmesh);
    r->name = mwd_strdup(m->name);
    r->title = mwd_strdup(m->title);
    dup_texts(m->labels, 3, r->labels);
    dup_texts(m->units, 3, r->units);
    arrays_of(r, [](void *&p) { hold(p); });
    return r;
}

DBmaterial *share(const DBmaterial *m)
{
    if (!m)
        return nullptr;
    DBmaterial *r = copy_record(m, DBAllocMaterial);
    r->name = mwd_strdup(m->name);
    arrays_of(r, [](void *&p) { hold(p); });
    return r;
}

DBmatspecies *share(const DBmatspecies *s)
{
    if (!s)
        return nullptr;
    DBmatspecies *r = copy_record(s, DBAllocMatspecies);
    r->name = mwd_strdup(s->name);
    r->matname = mwd_strdup(s->matname);
    arrays_of(r, [](void *&p) { hold(p); });
    return r;
}

template <typename Block>
Block *share_block(const Block *b, Block *(*make)(void))
{
    if (!b)
        return nullptr;
    Block *r = make();
    r->mesh = share(b->mesh);
    r->nvars = b->nvars;
    if (b->vars) {
        using VarPtr = std::remove_reference_t<decltype(b->vars[0])>;
        r->vars = mwd_new_array<VarPtr>(b->nvars > 0 ? b->nvars : 1);
        for (int v = 0; v < b->nvars; v++)
            r->vars[v] = share(b->vars[v]);
    }
    if constexpr (!std::is_same<Block, PMD>::value) {
        r->mat = share(b->mat);
        r->matspecies = share(b->matspecies);
    }
    return r;
}

template <typename Block>
Block **share_blocks(Block *const *blocks, int n, Block *(*make)(void))
{
    if (!blocks)
        return nullptr;
    Block **out = mwd_new_array<Block *>(n > 0 ? n : 1);
    for (int b = 0; b < n; b++)
        out[b] = share_block(blocks[b], make);
    return out;
}

MWD *share(const MWD *m)
{
    MWD *r = MWD_New();
    *r = *m;
    r->qmd = share_blocks(m->qmd, m->nqmesh, QMD_New);
    r->umd = share_blocks(m->umd, m->numesh, UMD_New);
    r->pmd = share_blocks(m->pmd, m->npmesh, PMD_New);
    r->name = mwd_strdup(m->name);
    return r;
}

// ---------------------------------------------------------------------------
// Entries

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

bool stamp_of(const std::string &path, FileStamp *s)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    s->path = path;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->size = st.st_size;
    s->mtime = st.st_mtim;
    s->ctime = st.st_ctim;
    return true;
}

bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_stamp(const FileStamp &a, const FileStamp &b)
{
    return a.path == b.path && a.dev == b.dev && a.ino == b.ino && a.size == b.size && same_time(a.mtime, b.mtime) &&
           same_time(a.ctime, b.ctime);
}

bool stamp_before(const FileStamp &a, const FileStamp &b)
{
    if (a.path != b.path)
        return a.path < b.path;
    auto key = [](const FileStamp &s) {
        return std::make_tuple(s.dev, s.ino, s.size, s.mtime.tv_sec, s.mtime.tv_nsec, s.ctime.tv_sec, s.ctime.tv_nsec);
    };
    return key(a) < key(b);
}

// Each stamp once.
void unique_stamps(std::vector<FileStamp> &files)
{
    std::sort(files.begin(), files.end(), stamp_before);
    files.erase(std::unique(files.begin(), files.end(), same_stamp), files.end());
}

bool unchanged(const FileStamp &s)
{
    FileStamp now;
    return stamp_of(s.path, &now) && same_stamp(now, s);
}

enum class Kind { Read, Value };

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
    // The files it came from: for a read the window's file and the member
    // files it opened, for a value those of every read its evaluation made.
    std::vector<FileStamp> files;
    // A read of a multi-block object sets the window's origins, and so
    // does a value that made one.
    bool origins = false;
    int blockorigin = 1, grouporigin = 1;
    // A value: the definitions its text holds, and the slice parameters
    // its evaluation left in the window.
    std::set<std::string> defvars;
    SliceParams slice;
    // The plots whose data it gave (MwdCacheUser): it stays, whatever the
    // budget, while one of them does.
    std::vector<const void *> users;
};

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

// The values under evaluation, innermost last: the files of the reads
// they made, and whether everything they read can be kept.
struct Evaluation {
    std::vector<FileStamp> files;
    bool keepable = true;
    bool origins = false;
    int blockorigin = 1, grouporigin = 1;
    SliceParams slice_before;
};
std::vector<Evaluation> &evaluations = *new std::vector<Evaluation>;

// The member files of the read under way.
bool noting = false;
std::vector<std::string> &members = *new std::vector<std::string>;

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

// Drops an entry: its record goes, and with it every array no other
// record holds.  Takes no memory.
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

// The bytes the entries may take, with one more entry of `more` bytes:
// the budget set, else the largest single entry and the default beyond
// it, so that the field the plots of a session take stays, however large,
// while what was worked out from it and no plot shows goes.
std::size_t budget(std::size_t more = 0)
{
    if (set_limit || environment_budget_mb() >= 0)
        return budget_setting();
    return largest_entry(more) + KVX_KEPT_DATA_DEFAULT;
}

// Drops the entries that no plot uses, but `spare`, until the entries take
// no more than the budget: the values of definitions first, then what was
// read, each the one used longest ago first.  A value is worked out again
// from what it read sooner than that is read again.
void trim(const Entry *spare = nullptr)
{
    for (const Kind kind : {Kind::Value, Kind::Read})
        for (Entry *e = oldest; e && entry_array_bytes > budget();) {
            Entry *next = e->newer;
            if (e != spare && e->kind == kind && e->users.empty())
                drop(e);
            e = next;
        }
}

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

// The evaluations under way made a read (or took a value): its files are
// theirs too.
void note_read(const Entry *e)
{
    for (Evaluation &ev : evaluations) {
        ev.files.insert(ev.files.end(), e->files.begin(), e->files.end());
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

// ---------------------------------------------------------------------------
// Keys

void put(std::string &k, const void *p, std::size_t n) { k.append(static_cast<const char *>(p), n); }
void put_int(std::string &k, long v) { put(k, &v, sizeof v); }
void put_text(std::string &k, const char *s)
{
    const std::string t = s ? s : "";
    put_int(k, static_cast<long>(t.size()));
    k += t;
}
void put_ints(std::string &k, const std::vector<int> &v)
{
    put_int(k, static_cast<long>(v.size()));
    if (!v.empty())
        put(k, v.data(), sizeof(int) * v.size());
}

// The file of db as the key and the stamps know it; false for data that
// is never kept (live simulations, a file that cannot be examined).
bool file_key(DBfile *db, std::string &k, FileStamp *stamp)
{
    if (!db || db->type == DB_RQV || !db->name)
        return false;
    const int window = MWD_ActiveWindow();
    if (const DisplayDBState *st = MWD_WindowState(window))
        if (st->current && st->current->handle == db && st->current->kind == TS_KIND_LIVE)
            return false;
    if (!stamp_of(db->name, stamp))
        return false;
    char dir[DB_PATH_MAX + 1] = "";
    if (!db->ops.get_dir || DBGetDir(db, dir) != 0)
        dir[0] = '\0';
    dir[DB_PATH_MAX] = '\0';
    put_int(k, reinterpret_cast<long>(db));
    put_text(k, db->name);
    put_text(k, dir);
    return true;
}

// The window's selections that decide what a read holds.
void read_selection_key(std::string &k)
{
    // The lists count only where not everything is selected: the windows
    // fill them in when they take a snapshot of everything.
    const DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow());
    put_int(k, st ? st->allmats : 1);
    put_int(k, st ? !st->specmats.empty() : 0);
    put_int(k, st ? st->allblocks : 1);
    put_ints(k, st && !st->allblocks ? st->blocks : std::vector<int>());
    put_int(k, st ? st->allgroups : 1);
    put_ints(k, st && !st->allgroups ? st->groups : std::vector<int>());
    put_int(k, defvar_needs_mats());
    put_int(k, mwd_read_mix_mat());
}

// Every selection of the window, for the values of definitions.
void full_selection_key(std::string &k)
{
    const DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow());
    if (!st) {
        put_int(k, -1);
        return;
    }
    const std::vector<int> none;
    put_int(k, st->allmats);
    put_ints(k, st->allmats ? none : st->mats);
    put_ints(k, st->specmats);
    for (const std::vector<int> &l : st->speclists)
        put_ints(k, l);
    put_ints(k, st->allspecies);
    put_int(k, st->allblocks);
    put_ints(k, st->allblocks ? none : st->blocks);
    put_int(k, st->allgroups);
    put_ints(k, st->allgroups ? none : st->groups);
    put_int(k, st->centering);
}

bool read_key(DBfile *db, const char *const *names, int count, std::string &k, FileStamp *stamp)
{
    k = "R";
    if (!file_key(db, k, stamp))
        return false;
    put_int(k, count);
    for (int i = 0; i < count; i++)
        put_text(k, names[i]);
    read_selection_key(k);
    return true;
}

// Operators whose value depends on more than their operands and the
// window's file and selections: the segment's seed is the zone picked last,
// a cut plane given by angles turns from the one cut before.
bool depends_on_history(int type) { return type == EXP_SEGMENT || type == EXP_GSLICE; }

// A tree written out exactly, leaf values by their bits; the names of the
// variables it reads gathered.  *pure is cleared by an operator whose value
// cannot be kept.
void put_tree(std::string &k, const ExpNode *n, std::vector<std::string> &vars, int depth, bool *pure)
{
    if (!n || depth > 64) {
        put_int(k, -1);
        return;
    }
    if (depends_on_history(n->type))
        *pure = false;
    put_int(k, n->type);
    put(k, n->name, sizeof n->name);
    put_int(k, n->nleaves);
    for (int i = 0; i < n->nleaves && i < EXPR_MAX_LEAVES; i++) {
        const ExpLeaf *l = n->leaves[i];
        if (!l) {
            put_int(k, -1);
            continue;
        }
        put_int(k, l->id);
        put_int(k, l->type);
        put_int(k, l->len);
        switch (l->type) {
        case EXPR_LEAF_INT:
            put(k, l->owned ? l->value.ptr : &l->value.i, sizeof(int) * (l->owned ? std::max(l->len, 0) : 1));
            break;
        case EXPR_LEAF_FLOAT:
            put(k, l->owned ? l->value.ptr : &l->value.f, sizeof(float) * (l->owned ? std::max(l->len, 0) : 1));
            break;
        case EXPR_LEAF_STRING:
            put_text(k, static_cast<const char *>(l->value.ptr));
            if (n->type == EXP_VAR && l->value.ptr)
                vars.push_back(static_cast<const char *>(l->value.ptr));
            break;
        case EXPR_LEAF_STRINGS: {
            char *const *list = static_cast<char *const *>(l->value.ptr);
            for (int s = 0; list && s < l->len; s++)
                put_text(k, list[s]);
            break;
        }
        case EXPR_LEAF_NODE:
            put_tree(k, static_cast<const ExpNode *>(l->value.ptr), vars, depth + 1, pure);
            break;
        default:
            break;
        }
    }
    put_int(k, n->nchildren);
    for (int c = 0; c < n->nchildren && c < EXPR_MAX_CHILDREN; c++)
        put_tree(k, n->children[c], vars, depth + 1, pure);
}

// The key of a definition's value: its text and those of the definitions
// it names (as they stand for the active window), the window's file,
// folder and selections, and whether materials are read; false for a value
// that is not kept.
bool value_key(const char *name, int needs_mats, std::string &k, std::set<std::string> &defvars, FileStamp *stamp)
{
    k = "V";
    DBfile *db = MWD_WindowDB(MWD_ActiveWindow());
    if (!file_key(db, k, stamp))
        return false;
    full_selection_key(k);
    put_int(k, needs_mats);
    std::vector<std::string> todo = {name};
    while (!todo.empty()) {
        const std::string d = todo.back();
        todo.pop_back();
        if (!defvars.insert(d).second)
            continue;
        const ExpNode *tree = defvar_lookup(d.c_str());
        if (!tree)
            return false;
        put_text(k, d.c_str());
        std::vector<std::string> vars;
        bool pure = true;
        put_tree(k, tree, vars, 0, &pure);
        if (!pure)
            return false;
        for (const std::string &v : vars)
            if (defvar_exists(v.c_str()))
                todo.push_back(v);
    }
    return true;
}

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

void replay_origins(const Entry *e)
{
    if (e->origins)
        SetDBOrigins(MWD_ActiveWindow(), e->blockorigin, e->grouporigin);
}

}  // namespace

// ---------------------------------------------------------------------------
// Kept arrays and records

bool MWD_CacheShared(const void *p)
{
    Busy busy_here;
    return is_kept(p);
}

void mwd_release_values(void *p)
{
    if (!p)
        return;
    Busy busy_here;
    if (is_kept(p))
        let_go(p);
    else
        db_ReleaseValues(p);
}

// A copy of a kept array.  An allocation that finds no memory meanwhile
// has no kept data given back (the cache is busy), but every other keep.
void *mwd_own(void *p)
{
    Busy busy_here;
    auto it = p ? kept_arrays.find(p) : kept_arrays.end();
    if (it == kept_arrays.end())
        return p;
    const std::size_t n = it->second.bytes;
    void *q = db_ValueMemory(n);
    if (!q)
        FatalMsg("Out of memory.");
    std::memcpy(q, p, n);
    let_go(p);
    return q;
}

void mwd_free_quadmesh(DBquadmesh *m) { detach(m); DBFreeQuadmesh(m); }
void mwd_free_quadvar(DBquadvar *v) { detach(v); DBFreeQuadvar(v); }
void mwd_free_ucdmesh(DBucdmesh *m) { detach(m); DBFreeUcdmesh(m); }
void mwd_free_ucdvar(DBucdvar *v) { detach(v); DBFreeUcdvar(v); }
void mwd_free_pointmesh(DBpointmesh *m) { detach(m); DBFreePointmesh(m); }
void mwd_free_meshvar(DBmeshvar *v) { detach(v); DBFreeMeshvar(v); }
void mwd_free_material(DBmaterial *m) { detach(m); DBFreeMaterial(m); }
void mwd_free_matspecies(DBmatspecies *s) { detach(s); DBFreeMatspecies(s); }
void mwd_free_zonelist(DBzonelist *zl) { detach(zl); DBFreeZonelist(zl); }
void mwd_free_facelist(DBfacelist *fl) { free_facelist_record(fl); }

void mwd_own_quadmesh(DBquadmesh *m) { own(m); }
void mwd_own_quadvar(DBquadvar *v) { own(v); }
void mwd_own_ucdmesh(DBucdmesh *m) { own(m); }
void mwd_own_ucdvar(DBucdvar *v) { own(v); }
void mwd_own_pointmesh(DBpointmesh *m) { own(m); }
void mwd_own_meshvar(DBmeshvar *v) { own(v); }
void mwd_own_material(DBmaterial *m) { own(m); }
void mwd_own_matspecies(DBmatspecies *s) { own(s); }

void QMD_Unshare(QMD *qmd) { block_arrays(qmd, [](void *&p) { p = mwd_own(p); }); }
void UMD_Unshare(UMD *umd) { block_arrays(umd, [](void *&p) { p = mwd_own(p); }); }
void PMD_Unshare(PMD *pmd) { block_arrays(pmd, [](void *&p) { p = mwd_own(p); }); }

void MWD_Unshare(MWD *mwd)
{
    Busy busy_here;
    if (mwd && !kept_arrays.empty())
        mwd_arrays(mwd, [](void *&p) { p = mwd_own(p); });
}

void MWD_UnshareVars(MWD *mwd)
{
    Busy busy_here;
    if (!mwd || kept_arrays.empty())
        return;
    auto vars = [](auto *const *blocks, int n) {
        for (int b = 0; b < n; b++)
            for (int v = 0; blocks[b] && blocks[b]->vars && v < blocks[b]->nvars; v++)
                if (blocks[b]->vars[v])
                    own(blocks[b]->vars[v]);
    };
    vars(mwd->qmd, mwd->nqmesh);
    vars(mwd->umd, mwd->numesh);
    vars(mwd->pmd, mwd->npmesh);
}

bool MWD_IsShared(const MWD *mwd)
{
    Busy busy_here;
    bool shared = false;
    if (mwd && !kept_arrays.empty())
        mwd_arrays(mwd, [&](void *&p) { shared = shared || is_kept(p); });
    return shared;
}

// ---------------------------------------------------------------------------
// Reads and values

int mwd_cache_find_read(DBfile *db, const char *const *names, int count, MWD **out)
{
    Busy busy_here;
    *out = nullptr;
    stats.reads++;
    noting = true;
    members.clear();
    std::string key;
    FileStamp stamp;
    if (!names || count <= 0 || !read_key(db, names, count, key, &stamp))
        return -1;
    auto it = entries.find(key);
    if (it == entries.end() || !still_valid(it->second.get()))
        return -1;
    Entry *e = it->second.get();
    noting = false;
    use(e);
    replay_origins(e);
    note_read(e);
    stats.read_hits++;
    *out = share(e->kept);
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
    *out = mwd;
    const bool were_noting = noting;
    noting = false;
    std::string key;
    std::vector<FileStamp> files(1);
    if (!mwd || !were_noting || !read_key(db, names, count, key, &files[0])) {
        refuse_keeping();
        return;
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (const std::string &m : members) {
        FileStamp s;
        if (!stamp_of(m, &s)) {
            refuse_keeping();
            return;
        }
        files.push_back(s);
    }
    Entry *e = keep(Kind::Read, key, db, mwd, std::move(files));
    if (!e) {
        refuse_keeping();
        return;
    }
    if (mwd->nblocks > 0) {
        e->origins = true;
        e->blockorigin = mwd->blockorigin;
        e->grouporigin = mwd->grouporigin;
    }
    note_read(e);
    *out = share(mwd);
}

MWD *mwd_cache_find_defvar(const char *name, int needs_mats)
{
    Busy busy_here;
    stats.defvars++;
    std::string key;
    std::set<std::string> defvars;
    FileStamp stamp;
    if (!name || !value_key(name, needs_mats, key, defvars, &stamp))
        return nullptr;
    auto it = entries.find(key);
    if (it == entries.end() || !still_valid(it->second.get()))
        return nullptr;
    // It stands while the files of every read it made stand.
    Entry *e = it->second.get();
    use(e);
    replay_origins(e);
    if (e->slice.set) {
        if (DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow())) {
            std::memcpy(st->slice_plane, e->slice.plane, sizeof e->slice.plane);
            std::memcpy(st->slice_to_plane, e->slice.to_plane, sizeof e->slice.to_plane);
            std::memcpy(st->plane_to_world, e->slice.to_world, sizeof e->slice.to_world);
        }
    }
    note_read(e);
    stats.defvar_hits++;
    return share(e->kept);
}

long mwd_cache_begin_defvar(void)
{
    Busy busy_here;
    Evaluation ev;
    ev.slice_before = window_slice();
    evaluations.push_back(ev);
    return static_cast<long>(evaluations.size()) - 1;
}

MWD *mwd_cache_keep_defvar(long mark, const char *name, int needs_mats, MWD *mwd)
{
    Busy busy_here;
    if (mark < 0 || mark >= static_cast<long>(evaluations.size()))
        return mwd;
    // The enclosing evaluations have noted the reads of this one as they
    // were made (note_read, refuse_keeping).
    Evaluation ev = std::move(evaluations[static_cast<std::size_t>(mark)]);
    evaluations.resize(static_cast<std::size_t>(mark));
    if (!mwd || !ev.keepable || !name)
        return mwd;
    std::string key;
    std::set<std::string> defvars;
    std::vector<FileStamp> files(1);
    if (!value_key(name, needs_mats, key, defvars, &files[0]))
        return mwd;
    files.insert(files.end(), ev.files.begin(), ev.files.end());
    unique_stamps(files);
    Entry *e = keep(Kind::Value, key, MWD_WindowDB(MWD_ActiveWindow()), mwd, std::move(files));
    if (!e)
        return mwd;
    e->defvars = std::move(defvars);
    e->origins = ev.origins;
    e->blockorigin = ev.blockorigin;
    e->grouporigin = ev.grouporigin;
    const SliceParams after = window_slice();
    if (!same_slice(after, ev.slice_before))
        e->slice = after;
    return share(mwd);
}

void mwd_cache_forget_defvar(const char *name)
{
    Busy busy_here;
    if (!name)
        return;
    const std::string n = name;
    drop_if([&](const Entry &e) { return e.kind == Kind::Value && e.defvars.count(n) != 0; });
}

// ---------------------------------------------------------------------------
// What is worked out from kept arrays

namespace {

KeptArray *kept_of(const void *p)
{
    auto it = p ? kept_arrays.find(p) : kept_arrays.end();
    return it == kept_arrays.end() ? nullptr : &it->second;
}

// Lists worked out from an array count with it while an entry holds it.
void add_memo_bytes(KeptArray &k, std::size_t bytes)
{
    k.memo_bytes += bytes;
    if (k.in_entries > 0) {
        entry_array_bytes += bytes;
        trim();
    }
}

bool same_key(const MwdRangeKey &a, const MwdRangeKey &b)
{
    return a.how == b.how && std::memcmp(a.args, b.args, sizeof a.args) == 0;
}

}  // namespace

bool mwd_cache_find_range(const void *array, const MwdRangeKey &key, float *min_out, float *max_out, bool *seen)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        for (const RangeMemo &r : k->ranges)
            if (same_key(r.key, key)) {
                *min_out = r.min;
                *max_out = r.max;
                *seen = r.seen;
                stats.range_hits++;
                return true;
            }
    return false;
}

void mwd_cache_keep_range(const void *array, const MwdRangeKey &key, float min, float max, bool seen)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        k->ranges.push_back({key, min, max, seen});
}

bool mwd_cache_find_extremes(const void *array, int datatype, int nels, MwdExtremes *out)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        for (const ExtremesMemo &x : k->extremes)
            if (x.datatype == datatype && x.nels == nels) {
                *out = x.e;
                return true;
            }
    return false;
}

void mwd_cache_keep_extremes(const void *array, int datatype, int nels, const MwdExtremes &e)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(array))
        k->extremes.push_back({datatype, nels, e});
}

DBfacelist *mwd_cache_find_faces(const int *nodelist, long start, int first, int nnodes, const std::string &zones)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(nodelist))
        for (const FacesMemo &f : k->faces)
            if (f.start == start && f.first == first && f.nnodes == nnodes && f.zones == zones) {
                stats.faces_hits++;
                return share(f.faces);
            }
    return nullptr;
}

DBfacelist *mwd_cache_keep_faces(const int *nodelist, long start, int first, int nnodes, const std::string &zones,
                                 DBfacelist *fl)
{
    Busy busy_here;
    KeptArray *k = kept_of(nodelist);
    if (!k || !fl)
        return fl;
    k->faces.push_back({start, first, nnodes, zones, fl});
    arrays_of(fl, [](void *&p) { hold(p); });
    std::size_t bytes = 0;
    arrays_of(fl, [&](void *&p) {
        if (p)
            bytes += malloc_usable_size(p);
    });
    add_memo_bytes(*k, bytes);
    return share(fl);
}

bool mwd_cache_find_edges(const int *nodelist, int nnodes, const std::string &zones, const int **start,
                          const int **upper, int *nedges)
{
    Busy busy_here;
    if (KeptArray *k = kept_of(nodelist))
        for (const EdgesMemo &e : k->edges)
            if (e.nnodes == nnodes && e.zones == zones) {
                *start = e.start;
                *upper = e.upper;
                *nedges = e.nedges;
                stats.edges_hits++;
                return true;
            }
    return false;
}

bool mwd_cache_keep_edges(const int *nodelist, int nnodes, const std::string &zones, int *start, int *upper,
                          int nedges)
{
    Busy busy_here;
    KeptArray *k = kept_of(nodelist);
    if (!k)
        return false;
    k->edges.push_back({nnodes, zones, start, upper, nedges});
    add_memo_bytes(*k, malloc_usable_size(start) + malloc_usable_size(upper));
    return true;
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
    if (db)
        drop_if([&](const Entry &e) { return e.db == db; });
}

void MWD_CacheDropAll(void)
{
    Busy busy_here;
    drop_if([](const Entry &) { return true; });
}

std::size_t MWD_CacheRelease(void)
{
    // Not while this thread changes the cache's records, nor while the
    // engine's thread is in them.
    if (depth > 0)
        return 0;
    int nobody = NOBODY;
    if (!in_use.compare_exchange_strong(nobody, RELEASER, std::memory_order_acquire))
        return 0;
    depth++;
    const std::size_t before = kept_array_bytes;
    drop_if([](const Entry &) { return true; });
    const std::size_t after = kept_array_bytes;
    depth--;
    in_use.store(NOBODY, std::memory_order_release);
    return before - after;
}

std::size_t MWD_CacheLimit(void)
{
    Busy busy_here;
    return budget();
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
    s.bytes = kept_array_bytes;
    s.entry_bytes = entry_array_bytes;
    s.plotted = 0;
    for (const Entry *e = oldest; e; e = e->newer)
        s.plotted += !e->users.empty();
    return s;
}

void MWD_CacheSetChecking(int on) { checking = on != 0; }

int MWD_CacheCheck(void)
{
    Busy busy_here;
    int changed = 0;
    for (const auto &kv : kept_arrays)
        if (kv.second.summed && sum_of(kv.first, kv.second.bytes) != kv.second.sum)
            changed++;
    return changed;
}

