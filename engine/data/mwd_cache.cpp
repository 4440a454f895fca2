// The data kept between plots (mwd_cache.h): the kept arrays with the
// number of records that hold each and what was worked out from them, the
// entries (a read or a defined variable's value, each a kept MWD with its
// key and the files it came from), and the records handed out.
#include "engine/data/mwd_cache.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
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

// While the cache changes its records, an allocation that finds no memory
// cannot have it drop what it keeps (MWD_CacheRelease gives nothing then).
int busy = 0;
struct Busy {
    Busy() { busy++; }
    ~Busy() { busy--; }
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
    if (!r || kept_arrays.empty())
        return;
    arrays_of(r, [](void *&p) { p = mwd_own(p); });
}

void free_facelist_record(DBfacelist *fl)
{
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

struct FileStamp {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    long sec, nsec;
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
    s->sec = st.st_mtim.tv_sec;
    s->nsec = st.st_mtim.tv_nsec;
    return true;
}

bool unchanged(const FileStamp &s)
{
    FileStamp now;
    return stamp_of(s.path, &now) && now.dev == s.dev && now.ino == s.ino && now.size == s.size &&
           now.sec == s.sec && now.nsec == s.nsec;
}

enum class Kind { Read, Value };

struct SliceParams {
    bool set = false;
    float plane[4], to_plane[16], to_world[16];
};

struct Entry {
    long id;
    Kind kind;
    std::string key;
    DBfile *db;
    MWD *kept;                   // the kept record
    std::size_t bytes;
    long last_use;
    std::vector<FileStamp> files;
    // A read of a multi-block object sets the window's origins.
    bool origins = false;
    int blockorigin = 1, grouporigin = 1;
    // A value: the reads it made, the definitions its text holds, and the
    // slice parameters its evaluation left in the window.
    std::vector<long> reads;
    std::set<std::string> defvars;
    SliceParams slice;
};

std::unordered_map<std::string, std::unique_ptr<Entry>> &entries =
    *new std::unordered_map<std::string, std::unique_ptr<Entry>>;
std::unordered_map<long, Entry *> &entry_by_id = *new std::unordered_map<long, Entry *>;
long next_id = 1, use_clock = 0;
std::size_t entry_bytes = 0, limit = 0;
MwdCacheStats stats = {};

// The values under evaluation, innermost last: the reads they made, and
// whether everything they read can be kept.
struct Evaluation {
    std::vector<long> reads;
    bool keepable = true;
    SliceParams slice_before;
};
std::vector<Evaluation> &evaluations = *new std::vector<Evaluation>;

// The member files of the read under way.
bool noting = false;
std::vector<std::string> &members = *new std::vector<std::string>;

void free_kept(MWD *m)
{
    if (m)
        MWD_Free(m);
}

void drop(Entry *e)
{
    if (!e)
        return;
    entry_bytes -= e->bytes;
    entry_by_id.erase(e->id);
    MWD *kept = e->kept;
    e->kept = nullptr;
    auto it = entries.find(e->key);
    std::unique_ptr<Entry> gone;
    if (it != entries.end() && it->second.get() == e) {
        gone = std::move(it->second);
        entries.erase(it);
    }
    free_kept(kept);
}

template <typename Pred>
void drop_if(Pred pred)
{
    std::vector<Entry *> doomed;
    for (auto &kv : entries)
        if (pred(*kv.second))
            doomed.push_back(kv.second.get());
    for (Entry *e : doomed)
        drop(e);
}

std::size_t limit_bytes()
{
    if (limit)
        return limit;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    const std::size_t memory = pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : std::size_t(4) << 30;
    return memory / 4;
}

// Bytes of the arrays of m not kept already.
std::size_t fresh_bytes(const MWD *m)
{
    std::size_t n = 0;
    std::set<const void *> seen;
    mwd_arrays(m, [&](void *&p) {
        if (p && !is_kept(p) && seen.insert(p).second)
            n += malloc_usable_size(p);
    });
    return n;
}

// Drops the entries used longest ago until `more` bytes fit.
void make_room(std::size_t more)
{
    const std::size_t most = limit_bytes();
    while (!entries.empty() && entry_bytes + more > most) {
        Entry *oldest = nullptr;
        for (auto &kv : entries)
            if (!oldest || kv.second->last_use < oldest->last_use)
                oldest = kv.second.get();
        drop(oldest);
    }
}

// Makes mwd a kept record under key; the caller's share of it, or mwd
// itself when it cannot be kept.
Entry *keep(Kind kind, const std::string &key, DBfile *db, MWD *mwd, std::vector<FileStamp> files)
{
    const std::size_t bytes = fresh_bytes(mwd);
    if (bytes > limit_bytes())
        return nullptr;
    if (auto old = entries.find(key); old != entries.end())
        drop(old->second.get());
    make_room(bytes);
    // The record's arrays are kept from now on: a fresh one gets its first
    // holder, one kept already (the record was handed out) is held by the
    // record as before.
    mwd_arrays(mwd, [](void *&p) {
        if (!is_kept(p))
            hold(p);
    });
    auto e = std::make_unique<Entry>();
    e->id = next_id++;
    e->kind = kind;
    e->key = key;
    e->db = db;
    e->kept = mwd;
    e->bytes = bytes;
    e->last_use = ++use_clock;
    e->files = std::move(files);
    Entry *raw = e.get();
    entry_by_id[raw->id] = raw;
    entries[key] = std::move(e);
    entry_bytes += bytes;
    return raw;
}

// Whether the files of an entry are as they were; a read that changed is
// dropped.
bool still_valid(Entry *e)
{
    for (const FileStamp &f : e->files)
        if (!unchanged(f)) {
            drop(e);
            return false;
        }
    return true;
}

void note_read(long id)
{
    for (Evaluation &ev : evaluations)
        if (std::find(ev.reads.begin(), ev.reads.end(), id) == ev.reads.end())
            ev.reads.push_back(id);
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

bool MWD_CacheShared(const void *p) { return is_kept(p); }

void mwd_release_values(void *p)
{
    if (!p)
        return;
    if (is_kept(p))
        let_go(p);
    else
        db_ReleaseValues(p);
}

// A copy of a kept array: an allocation that finds no memory may have the
// cache drop what it keeps meanwhile, which p, held by the caller's
// record, outlives.
void *mwd_own(void *p)
{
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
    if (mwd && !kept_arrays.empty())
        mwd_arrays(mwd, [](void *&p) { p = mwd_own(p); });
}

void MWD_UnshareVars(MWD *mwd)
{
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
    e->last_use = ++use_clock;
    replay_origins(e);
    note_read(e->id);
    stats.read_hits++;
    *out = share(e->kept);
    return 0;
}

void mwd_cache_note_member(DBfile *file)
{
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
    note_read(e->id);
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
    Entry *e = it->second.get();
    // It stands while every read it made stands.
    std::vector<Entry *> reads;
    for (long id : e->reads) {
        auto r = entry_by_id.find(id);
        if (r == entry_by_id.end() || !still_valid(r->second)) {
            drop(e);
            return nullptr;
        }
        reads.push_back(r->second);
    }
    for (Entry *r : reads) {
        r->last_use = ++use_clock;
        replay_origins(r);
    }
    if (e->slice.set) {
        if (DisplayDBState *st = MWD_WindowState(MWD_ActiveWindow())) {
            std::memcpy(st->slice_plane, e->slice.plane, sizeof e->slice.plane);
            std::memcpy(st->slice_to_plane, e->slice.to_plane, sizeof e->slice.to_plane);
            std::memcpy(st->plane_to_world, e->slice.to_world, sizeof e->slice.to_world);
        }
    }
    e->last_use = ++use_clock;
    for (long id : e->reads)
        note_read(id);
    stats.defvar_hits++;
    return share(e->kept);
}

long mwd_cache_begin_defvar(void)
{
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
    Entry *e = keep(Kind::Value, key, MWD_WindowDB(MWD_ActiveWindow()), mwd, std::move(files));
    if (!e)
        return mwd;
    std::sort(ev.reads.begin(), ev.reads.end());
    ev.reads.erase(std::unique(ev.reads.begin(), ev.reads.end()), ev.reads.end());
    e->reads = std::move(ev.reads);
    e->defvars = std::move(defvars);
    const SliceParams after = window_slice();
    if (!same_slice(after, ev.slice_before))
        e->slice = after;
    return share(mwd);
}

void mwd_cache_forget_defvar(const char *name)
{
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

bool same_key(const MwdRangeKey &a, const MwdRangeKey &b)
{
    return a.how == b.how && std::memcmp(a.args, b.args, sizeof a.args) == 0;
}

}  // namespace

bool mwd_cache_find_range(const void *array, const MwdRangeKey &key, float *min_out, float *max_out, bool *seen)
{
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
    return share(fl);
}

bool mwd_cache_find_edges(const int *nodelist, int nnodes, const std::string &zones, const int **start,
                          const int **upper, int *nedges)
{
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
    return true;
}

// ---------------------------------------------------------------------------
// Dropping

void MWD_CacheDropFile(DBfile *db)
{
    if (db)
        drop_if([&](const Entry &e) { return e.db == db; });
}

void MWD_CacheDropAll(void)
{
    drop_if([](const Entry &) { return true; });
}

std::size_t MWD_CacheRelease(void)
{
    if (busy)
        return 0;
    const std::size_t before = kept_array_bytes;
    MWD_CacheDropAll();
    return before - kept_array_bytes;
}

std::size_t MWD_CacheLimit(void) { return limit_bytes(); }

void MWD_CacheSetLimit(std::size_t bytes)
{
    limit = bytes;
    make_room(0);
}

MwdCacheStats MWD_CacheStats(void)
{
    MwdCacheStats s = stats;
    s.entries = static_cast<int>(entries.size());
    s.arrays = static_cast<int>(kept_arrays.size());
    s.bytes = kept_array_bytes;
    return s;
}

void MWD_CacheSetChecking(int on) { checking = on != 0; }

int MWD_CacheCheck(void)
{
    int changed = 0;
    for (const auto &kv : kept_arrays)
        if (kv.second.summed && sum_of(kv.first, kv.second.bytes) != kv.second.sum)
            changed++;
    return changed;
}

