// The kept arrays of the data kept between plots (mwd_cache.h): each
// counts the records that hold it and carries what was worked out from it
// (mwd_cache_arrays.cpp); the walks over a record's arrays; the records
// handed out that hold kept arrays (mwd_cache_share.cpp).
#ifndef KVX_ENGINE_DATA_MWD_CACHE_ARRAYS_H
#define KVX_ENGINE_DATA_MWD_CACHE_ARRAYS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/data/mwd.h"
#include "engine/data/mwd_cache_memos.h"
#include "engine/data/mwd_cache_release.h"
#include "engine/data/mwd_util.h"

namespace mwd_cache_internal {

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
    Memos memos;
};

// The store's own records live as long as the program: records freed by
// the destructors of other files' statics at exit still give their arrays
// back here.
extern std::unordered_map<const void *, KeptArray> &kept_arrays;
extern std::size_t kept_array_bytes;
// While set, every array is summed when kept (MWD_CacheSetChecking).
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

// A record of the caller's that holds the same arrays as the kept one
// (mwd_cache_share.cpp).
MWD *share(const MWD *m);
DBfacelist *share(const DBfacelist *f);

}  // namespace mwd_cache_internal

#endif
