// Records of the caller's that share the arrays of kept ones (the data
// kept between plots, mwd_cache.h): every fetch hands out records, texts
// and pointer lists of its own whose arrays are the kept records' arrays,
// each held once more.
//
// A record under construction can always be freed by its free function:
// its texts and pointer lists are its own or none, and each of its arrays
// is held.  So a copy that runs out of memory half made is freed whole as
// it unwinds, and gives back the holds it took.  Holding an array of a
// kept record takes no memory: every array of a kept record is kept.
#include <memory>
#include <type_traits>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_util.h"

namespace mwd_cache_internal {
namespace {

// A record being made, freed by its free function unless handed out.
template <typename R>
using Making = std::unique_ptr<R, void (*)(R *)>;

void free_block(QMD *b) { QMD_Free(b); }
void free_block(UMD *b) { UMD_Free(b); }
void free_block(PMD *b) { PMD_Free(b); }

void dup_texts(char *const *texts, int n, char **out)
{
    for (int i = 0; i < n; i++)
        out[i] = mwd_strdup(texts[i]);
}

void no_texts(char **texts, int n)
{
    for (int i = 0; i < n; i++)
        texts[i] = nullptr;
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

// The texts, pointer lists and sub-records that a copy makes its own:
// none until it has them.
void none_of_its_own(DBquadmesh *r)
{
    r->name = nullptr;
    no_texts(r->labels, 3);
    no_texts(r->units, 3);
}

void none_of_its_own(DBucdmesh *r)
{
    r->name = nullptr;
    no_texts(r->labels, 3);
    no_texts(r->units, 3);
    r->faces = nullptr;
    r->zones = nullptr;
    r->edges = nullptr;
}

void none_of_its_own(DBpointmesh *r)
{
    r->name = r->title = nullptr;
    no_texts(r->labels, 3);
    no_texts(r->units, 3);
}

template <typename Var>
void var_none_of_its_own(Var *r)
{
    r->name = r->units = r->label = nullptr;
    r->vals = nullptr;
    if constexpr (mwd_has_mixvals<Var>)
        r->mixvals = nullptr;
}

void none_of_its_own(DBquadvar *r) { var_none_of_its_own(r); }
void none_of_its_own(DBucdvar *r) { var_none_of_its_own(r); }
void none_of_its_own(DBmeshvar *r) { var_none_of_its_own(r); }
void none_of_its_own(DBmaterial *r) { r->name = nullptr; }
void none_of_its_own(DBmatspecies *r) { r->name = r->matname = nullptr; }
void none_of_its_own(DBzonelist *) {}
void none_of_its_own(DBfacelist *) {}
void none_of_its_own(DBedgelist *) {}

// A copy of the record's fields whose arrays are held once more, with
// nothing of its own yet (the caller copies it); freed by `free` while it
// is made.
template <typename R>
Making<R> copy_record(const R *src, R *(*alloc)(void), void (*free)(R *))
{
    R *r = mwd_checked(alloc());
    *r = *src;
    none_of_its_own(r);
    arrays_of(r, [](void *&p) { hold(p); });
    return Making<R>(r, free);
}

template <typename Var>
Var *share_var(const Var *v, Var *(*alloc)(void), void (*free)(Var *))
{
    if (!v)
        return nullptr;
    Making<Var> r = copy_record(v, alloc, free);
    r->name = mwd_strdup(v->name);
    r->units = mwd_strdup(v->units);
    r->label = mwd_strdup(v->label);
    r->vals = share_pointers(v->vals, v->nvals);
    if constexpr (mwd_has_mixvals<Var>)
        r->mixvals = share_pointers(v->mixvals, v->nvals);
    return r.release();
}

}  // namespace

DBzonelist *share(const DBzonelist *z)
{
    return z ? copy_record(z, DBAllocZonelist, mwd_free_zonelist).release() : nullptr;
}

DBfacelist *share(const DBfacelist *f)
{
    return f ? copy_record(f, DBAllocFacelist, mwd_free_facelist).release() : nullptr;
}

namespace {

void free_edgelist(DBedgelist *e)
{
    detach(e);
    DBFreeEdgelist(e);
}

}  // namespace

DBedgelist *share(const DBedgelist *e)
{
    return e ? copy_record(e, DBAllocEdgelist, free_edgelist).release() : nullptr;
}

DBquadmesh *share(const DBquadmesh *m)
{
    if (!m)
        return nullptr;
    Making<DBquadmesh> r = copy_record(m, DBAllocQuadmesh, mwd_free_quadmesh);
    r->name = mwd_strdup(m->name);
    dup_texts(m->labels, 3, r->labels);
    dup_texts(m->units, 3, r->units);
    return r.release();
}

DBquadvar *share(const DBquadvar *v) { return share_var(v, DBAllocQuadvar, mwd_free_quadvar); }
DBucdvar *share(const DBucdvar *v) { return share_var(v, DBAllocUcdvar, mwd_free_ucdvar); }
DBmeshvar *share(const DBmeshvar *v) { return share_var(v, DBAllocMeshvar, mwd_free_meshvar); }

DBucdmesh *share(const DBucdmesh *m)
{
    if (!m)
        return nullptr;
    Making<DBucdmesh> r = copy_record(m, DBAllocUcdmesh, mwd_free_ucdmesh);
    r->name = mwd_strdup(m->name);
    dup_texts(m->labels, 3, r->labels);
    dup_texts(m->units, 3, r->units);
    r->faces = share(m->faces);
    r->zones = share(m->zones);
    r->edges = share(m->edges);
    return r.release();
}

DBpointmesh *share(const DBpointmesh *m)
{
    if (!m)
        return nullptr;
    Making<DBpointmesh> r = copy_record(m, DBAllocPointmesh, mwd_free_pointmesh);
    r->name = mwd_strdup(m->name);
    r->title = mwd_strdup(m->title);
    dup_texts(m->labels, 3, r->labels);
    dup_texts(m->units, 3, r->units);
    return r.release();
}

DBmaterial *share(const DBmaterial *m)
{
    if (!m)
        return nullptr;
    Making<DBmaterial> r = copy_record(m, DBAllocMaterial, mwd_free_material);
    r->name = mwd_strdup(m->name);
    return r.release();
}

DBmatspecies *share(const DBmatspecies *s)
{
    if (!s)
        return nullptr;
    Making<DBmatspecies> r = copy_record(s, DBAllocMatspecies, mwd_free_matspecies);
    r->name = mwd_strdup(s->name);
    r->matname = mwd_strdup(s->matname);
    return r.release();
}

namespace {

// A block's copy; its variables' list is counted only once it is there.
template <typename Block>
Block *share_block(const Block *b, Block *(*make)(void))
{
    if (!b)
        return nullptr;
    Making<Block> r(make(), free_block);
    r->mesh = share(b->mesh);
    if (b->vars) {
        using VarPtr = std::remove_reference_t<decltype(b->vars[0])>;
        r->vars = mwd_new_array<VarPtr>(b->nvars > 0 ? b->nvars : 1);
        r->nvars = b->nvars;
        for (int v = 0; v < b->nvars; v++)
            r->vars[v] = share(b->vars[v]);
    } else {
        r->nvars = b->nvars;
    }
    if constexpr (!std::is_same<Block, PMD>::value) {
        r->mat = share(b->mat);
        r->matspecies = share(b->matspecies);
    }
    return r.release();
}

// The copies of n blocks into *out, counted in *count once the list is
// there, so that the record being made frees those made so far.
template <typename Block>
void share_blocks(Block *const *blocks, int n, Block *(*make)(void), Block ***out, int *count)
{
    *out = nullptr;
    *count = 0;
    if (!blocks) {
        *count = n;
        return;
    }
    *out = mwd_new_array<Block *>(n > 0 ? n : 1);
    *count = n;
    for (int b = 0; b < n; b++)
        (*out)[b] = share_block(blocks[b], make);
}

}  // namespace

MWD *share(const MWD *m)
{
    GivenMwd r(MWD_New());
    *r = *m;
    r->qmd = nullptr;
    r->umd = nullptr;
    r->pmd = nullptr;
    r->nqmesh = r->numesh = r->npmesh = 0;
    r->name = nullptr;
    share_blocks(m->qmd, m->nqmesh, QMD_New, &r->qmd, &r->nqmesh);
    share_blocks(m->umd, m->numesh, UMD_New, &r->umd, &r->numesh);
    share_blocks(m->pmd, m->npmesh, PMD_New, &r->pmd, &r->npmesh);
    r->name = mwd_strdup(m->name);
    return r.release();
}

}  // namespace mwd_cache_internal
