// Object records: allocators with their defaults, release operations that
// free everything a record owns, and the in-place resets.

#include "brek/brek_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// A zero-filled record made inside the allocator's public call; `init`
// sets the defaults and may allocate more (false: out of memory).
template <class T, class Init>
T *alloc_record(const char *fname, Init init)
{
    // An init that returns false must already have freed whatever it allocated, because only the
    // record itself is freed here. When calloc fails, init is not run and free gets null, which
    // does nothing.
    return db_PublicCall(fname, static_cast<T *>(nullptr), [&](DBCallFrame &frame) -> T * {
        T *rec = static_cast<T *>(calloc(1, sizeof(T)));
        if (rec && init(rec))
            return rec;
        free(rec);
        frame.report(DBE_NOMEM, nullptr);
        return nullptr;
    });
}

// For records whose defaults are all zero, or that start with no arrays of their own.
template <class T>
T *alloc_record(const char *fname)
{
    return alloc_record<T>(fname, [](T *) { return true; });
}

// Callers test n > 0 first, as a negative n would turn into a huge size_t. The slots come back
// zeroed, so a new names array holds null pointers until it is filled.
template <class T>
T *alloc_array(int n)
{
    return static_cast<T *>(calloc(static_cast<size_t>(n), sizeof(T)));
}

// Releases what the slots point to, not the array itself. The caller frees the array afterwards,
// since the slots must still be readable here.
void free_each(void **arr, int n)
{
    if (!arr)
        return;
    for (int i = 0; i < n; i++)
        db_ReleaseValues(arr[i]);
}

// Lets callers pass typed pointer arrays. The cast makes the call pick the plain void ** overload
// above, which is an exact match and preferred to a template, so this doesn't call itself.
template <class T>
void free_each(T **arr, int n)
{
    free_each(reinterpret_cast<void **>(arr), n);
}

// For pointer arrays embedded in a record, such as coords or labels. N comes from the array type,
// so each slot is handed over whether it was filled or not, and there is no separate array to
// free.
template <size_t N, class T>
void free_each(T *(&arr)[N])
{
    for (T *p : arr)
        db_ReleaseValues(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Allocators

DBquadmesh *DBAllocQuadmesh(void)
{
    return alloc_record<DBquadmesh>("DBAllocQuadmesh", [](DBquadmesh *m) {
        // calloc leaves zero, which could be read as a real number, so -1 is set explicitly in
        // both fields.
        m->block_no = m->group_no = -1;
        return true;
    });
}

DBquadvar *DBAllocQuadvar(void)
{
    return alloc_record<DBquadvar>("DBAllocQuadvar");
}

DBucdmesh *DBAllocUcdmesh(void)
{
    return alloc_record<DBucdmesh>("DBAllocUcdmesh", [](DBucdmesh *m) {
        m->block_no = m->group_no = -1;
        return true;
    });
}

DBucdvar *DBAllocUcdvar(void)
{
    return alloc_record<DBucdvar>("DBAllocUcdvar", [](DBucdvar *v) {
        // The reset keeps the starting state of a new record the same as that of a reused one.
        DBResetUcdvar(v);
        return true;
    });
}

DBpointmesh *DBAllocPointmesh(void)
{
    return alloc_record<DBpointmesh>("DBAllocPointmesh", [](DBpointmesh *m) {
        m->block_no = m->group_no = -1;
        return true;
    });
}

DBmeshvar *DBAllocMeshvar(void)
{
    return alloc_record<DBmeshvar>("DBAllocMeshvar");
}

DBzonelist *DBAllocZonelist(void)
{
    return alloc_record<DBzonelist>("DBAllocZonelist");
}

DBfacelist *DBAllocFacelist(void)
{
    return alloc_record<DBfacelist>("DBAllocFacelist");
}

DBedgelist *DBAllocEdgelist(void)
{
    return alloc_record<DBedgelist>("DBAllocEdgelist");
}

DBmaterial *DBAllocMaterial(void)
{
    return alloc_record<DBmaterial>("DBAllocMaterial");
}

DBmatspecies *DBAllocMatspecies(void)
{
    return alloc_record<DBmatspecies>("DBAllocMatspecies");
}

// Makes the record with four parallel arrays of n entries, or with none when n <= 0. The block
// count is not set here: nblocks stays 0 until the caller fills it in, and DBFreeMultimesh uses it
// to decide how many names to release.
DBmultimesh *DBAllocMultimesh(int n)
{
    return alloc_record<DBmultimesh>("DBAllocMultimesh", [n](DBmultimesh *m) {
        // Both origins start at 1 even when no arrays are wanted, so this comes before the early
        // return.
        m->blockorigin = m->grouporigin = 1;
        if (n <= 0)
            return true;
        m->meshids = alloc_array<int>(n);
        m->meshnames = alloc_array<char *>(n);
        m->meshtypes = alloc_array<int>(n);
        m->dirids = alloc_array<int>(n);
        if (m->meshids && m->meshnames && m->meshtypes && m->dirids)
            return true;
        // Some of the four may have been allocated before one failed. Free them all here, since
        // alloc_record frees only the record; null ones are harmless to free.
        free(m->meshids);
        free(m->meshnames);
        free(m->meshtypes);
        free(m->dirids);
        return false;
    });
}

// Same scheme as DBAllocMultimesh, with two arrays. nvars is left at 0 for the caller to set.
DBmultivar *DBAllocMultivar(int n)
{
    return alloc_record<DBmultivar>("DBAllocMultivar", [n](DBmultivar *m) {
        m->blockorigin = m->grouporigin = 1;
        if (n <= 0)
            return true;
        m->varnames = alloc_array<char *>(n);
        m->vartypes = alloc_array<int>(n);
        if (m->varnames && m->vartypes)
            return true;
        free(m->varnames);
        free(m->vartypes);
        return false;
    });
}

DBmultimat *DBAllocMultimat(int n)
{
    return alloc_record<DBmultimat>("DBAllocMultimat", [n](DBmultimat *m) {
        m->blockorigin = m->grouporigin = 1;
        if (n > 0)
            m->matnames = alloc_array<char *>(n);
        // With a single array there is nothing to undo on failure. An n of 0 or less succeeds with
        // matnames null.
        return n <= 0 || m->matnames;
    });
}

DBmultimatspecies *DBAllocMultimatspecies(int n)
{
    return alloc_record<DBmultimatspecies>("DBAllocMultimatspecies",
                                           [n](DBmultimatspecies *m) {
        m->blockorigin = m->grouporigin = 1;
        if (n > 0)
            m->specnames = alloc_array<char *>(n);
        // As for DBAllocMultimat, only a wanted array that could not be made counts as failure.
        // The caller sets nspec, which the release operation reads.
        return n <= 0 || m->specnames;
    });
}

DBcompoundarray *DBAllocCompoundarray(void)
{
    return alloc_record<DBcompoundarray>("DBAllocCompoundarray");
}

DBcurve *DBAllocCurve(void)
{
    return alloc_record<DBcurve>("DBAllocCurve");
}

// ---------------------------------------------------------------------------
// Release operations

void db_FreeNames(char **names, int n)
{
    // The strings go first, while the array that points to them still exists. A null array is
    // accepted whatever n is.
    free_each(names, n);
    free(names);
}

void DBFreeQuadmesh(DBquadmesh *m)
{
    if (!m)
        return;
    // These arrays live inside the record, so only their contents are released. The record goes
    // last because its members are read up to that point.
    free_each(m->coords);
    free_each(m->labels);
    free_each(m->units);
    free(m->name);
    free(m);
}

void DBFreeQuadvar(DBquadvar *v)
{
    if (!v)
        return;
    // vals and mixvals share the count nvals, so it has to describe both arrays whenever both are
    // present. Either may be null, in which case its slots are skipped.
    free_each(v->vals, v->nvals);
    free_each(v->mixvals, v->nvals);
    free(v->vals);
    free(v->mixvals);
    free(v->name);
    free(v->label);
    free(v->units);
    free(v);
}

void DBFreeUcdmesh(DBucdmesh *m)
{
    if (!m)
        return;
    free_each(m->coords);
    free_each(m->labels);
    free_each(m->units);
    // The mesh owns its face, zone and edge lists, so a list must not be shared with another mesh
    // or freed separately. Each of these calls returns at once on null, so a mesh may lack any of
    // them.
    DBFreeFacelist(m->faces);
    DBFreeZonelist(m->zones);
    DBFreeEdgelist(m->edges);
    free(m->gnodeno);
    free(m->node_data);
    free(m->name);
    free(m);
}

void DBFreeUcdvar(DBucdvar *v)
{
    if (!v)
        return;
    // As with quad variables, nvals governs both arrays, and the slots are released before the
    // arrays that hold them.
    free_each(v->vals, v->nvals);
    free_each(v->mixvals, v->nvals);
    free(v->vals);
    free(v->mixvals);
    free(v->name);
    free(v->units);
    free(v->label);
    free(v);
}

void DBFreePointmesh(DBpointmesh *m)
{
    if (!m)
        return;
    free_each(m->coords);
    free_each(m->labels);
    free_each(m->units);
    free(m->name);
    free(m->title);
    free(m);
}

void DBFreeMeshvar(DBmeshvar *v)
{
    if (!v)
        return;
    free_each(v->vals, v->nvals);
    free(v->vals);
    free(v->name);
    free(v->units);
    free(v->label);
    free(v);
}

// Also reached through DBFreeUcdmesh, so a zone list already attached to a mesh is released with
// it and not on its own.
void DBFreeZonelist(DBzonelist *z)
{
    if (!z)
        return;
    free(z->shapecnt);
    free(z->shapesize);
    free(z->shapetype);
    free(z->nodelist);
    free(z->zoneno);
    free(z->gzoneno);
    free(z);
}

void DBFreeFacelist(DBfacelist *f)
{
    if (!f)
        return;
    free(f->shapecnt);
    free(f->shapesize);
    free(f->nodelist);
    free(f->types);
    free(f->typelist);
    free(f->nodeno);
    free(f->zoneno);
    free(f);
}

void DBFreeEdgelist(DBedgelist *e)
{
    if (!e)
        return;
    free(e->edge_beg);
    free(e->edge_end);
    free(e);
}

void DBFreeMaterial(DBmaterial *m)
{
    if (!m)
        return;
    free(m->name);
    free(m->matnos);
    free(m->matlist);
    free(m->mix_vf);
    free(m->mix_next);
    free(m->mix_zone);
    free(m->mix_mat);
    free(m);
}

void DBFreeMatspecies(DBmatspecies *s)
{
    if (!s)
        return;
    free(s->name);
    free(s->matname);
    free(s->nmatspec);
    free(s->species_mf);
    free(s->speclist);
    free(s->mix_speclist);
    free(s);
}

void DBFreeMultimesh(DBmultimesh *m)
{
    if (!m)
        return;
    // nblocks must match the number of names filled in. If it is still 0, the array is freed but
    // none of its strings are.
    db_FreeNames(m->meshnames, m->nblocks);
    free(m->meshids);
    free(m->meshtypes);
    free(m->dirids);
    free(m);
}

void DBFreeMultivar(DBmultivar *m)
{
    if (!m)
        return;
    db_FreeNames(m->varnames, m->nvars);
    free(m->vartypes);
    free(m);
}

void DBFreeMultimat(DBmultimat *m)
{
    if (!m)
        return;
    // nmats is the number of name slots to release, so it must not exceed the n given to
    // DBAllocMultimat.
    db_FreeNames(m->matnames, m->nmats);
    free(m);
}

void DBFreeMultimatspecies(DBmultimatspecies *m)
{
    if (!m)
        return;
    db_FreeNames(m->specnames, m->nspec);
    free(m);
}

void DBFreeCompoundarray(DBcompoundarray *a)
{
    if (!a)
        return;
    free(a->name);
    // nelems is read for the names, so the record has to outlive this call. The values are one
    // block, freed whole.
    db_FreeNames(a->elemnames, a->nelems);
    free(a->elemlengths);
    free(a->values);
    free(a);
}

void DBFreeCurve(DBcurve *c)
{
    if (!c)
        return;
    free(c->title);
    free(c->xvarname);
    free(c->yvarname);
    free(c->xlabel);
    free(c->ylabel);
    free(c->xunits);
    free(c->yunits);
    free(c->x);
    free(c->y);
    free(c);
}

// ---------------------------------------------------------------------------
// Resets

void DBResetQuadvar(DBquadvar *v)
{
    if (v)
        memset(v, 0, sizeof *v);
}

// Works like DBResetQuadvar, and also supplies the defaults for DBAllocUcdvar. A default added
// here therefore reaches both new and reset records.
void DBResetUcdvar(DBucdvar *v)
{
    if (v)
        memset(v, 0, sizeof *v);
}
