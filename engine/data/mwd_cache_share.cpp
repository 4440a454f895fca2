// Records of the caller's that share the arrays of kept ones (the data
// kept between plots, mwd_cache.h): every fetch hands out records, texts
// and pointer lists of its own whose arrays are the kept records' arrays,
// each held once more.
#include <type_traits>

#include "engine/data/mwd_cache_internal.h"

namespace mwd_cache_internal {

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

}  // namespace mwd_cache_internal
