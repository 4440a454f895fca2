// The objects a live simulation sent, kept within its present state (the
// data kept between plots, mwd_cache.h).  Each is kept as an entry of its
// own whose record is a block holding the object alone, so that the budgets
// count it with everything else; the caller gets a copy with arrays of its
// own, as a fetch would give it, which the reads change as they please.
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/data/mwd_cache_internal.h"

using namespace mwd_cache_internal;

namespace {

// The record that carries an object: one quad block for quad meshes, quad
// variables, materials and species; one ucd block for ucd meshes and
// variables; one point block for point meshes and variables.
MWD *in_mwd(QMD *b)
{
    MWD *m = MWD_New();
    m->qmd = mwd_new_array<QMD *>(1);
    m->qmd[0] = b;
    m->nqmesh = 1;
    return m;
}

MWD *in_mwd(UMD *b)
{
    MWD *m = MWD_New();
    m->umd = mwd_new_array<UMD *>(1);
    m->umd[0] = b;
    m->numesh = 1;
    return m;
}

MWD *in_mwd(PMD *b)
{
    MWD *m = MWD_New();
    m->pmd = mwd_new_array<PMD *>(1);
    m->pmd[0] = b;
    m->npmesh = 1;
    return m;
}

template <typename Block, typename Var>
MWD *with_var(Block *b, Var *v)
{
    b->vars = mwd_new_array<Var *>(1);
    b->vars[0] = v;
    b->nvars = 1;
    return in_mwd(b);
}

template <typename Block, typename T>
MWD *with(Block *b, T *Block::*field, T *o)
{
    b->*field = o;
    return in_mwd(b);
}

MWD *wrap(DBquadmesh *o) { return with(QMD_New(), &QMD::mesh, o); }
MWD *wrap(DBquadvar *o) { return with_var(QMD_New(), o); }
MWD *wrap(DBmaterial *o) { return with(QMD_New(), &QMD::mat, o); }
MWD *wrap(DBmatspecies *o) { return with(QMD_New(), &QMD::matspecies, o); }
MWD *wrap(DBucdmesh *o) { return with(UMD_New(), &UMD::mesh, o); }
MWD *wrap(DBucdvar *o) { return with_var(UMD_New(), o); }
MWD *wrap(DBpointmesh *o) { return with(PMD_New(), &PMD::mesh, o); }
MWD *wrap(DBmeshvar *o) { return with_var(PMD_New(), o); }

// Where the object sits in its record, for taking it out.
DBquadmesh *&slot(MWD *m, DBquadmesh *) { return m->qmd[0]->mesh; }
DBquadvar *&slot(MWD *m, DBquadvar *) { return m->qmd[0]->vars[0]; }
DBmaterial *&slot(MWD *m, DBmaterial *) { return m->qmd[0]->mat; }
DBmatspecies *&slot(MWD *m, DBmatspecies *) { return m->qmd[0]->matspecies; }
DBucdmesh *&slot(MWD *m, DBucdmesh *) { return m->umd[0]->mesh; }
DBucdvar *&slot(MWD *m, DBucdvar *) { return m->umd[0]->vars[0]; }
DBpointmesh *&slot(MWD *m, DBpointmesh *) { return m->pmd[0]->mesh; }
DBmeshvar *&slot(MWD *m, DBmeshvar *) { return m->pmd[0]->vars[0]; }

// The kind of object in a key (a link may name a mesh and a variable alike).
char tag(const DBquadmesh *) { return 'q'; }
char tag(const DBquadvar *) { return 'Q'; }
char tag(const DBmaterial *) { return 'm'; }
char tag(const DBmatspecies *) { return 's'; }
char tag(const DBucdmesh *) { return 'u'; }
char tag(const DBucdvar *) { return 'U'; }
char tag(const DBpointmesh *) { return 'p'; }
char tag(const DBmeshvar *) { return 'P'; }

// The key of an object of a link: the link, the kind of object and its
// name.  A link has one folder, so "/umat" and "umat" are one object.
std::string live_key(DBfile *link, char tag, const char *name)
{
    std::string k = "O";
    k += tag;
    const long id = reinterpret_cast<long>(link);
    k.append(reinterpret_cast<const char *>(&id), sizeof id);
    while (*name == '/')
        name++;
    k += name;
    return k;
}

bool live(DBfile *link, const char *name) { return link && link->type == DB_RQV && name; }

// The caller's copy of the object of a kept record: the record shared,
// the object taken out of it and given arrays of its own.
template <typename T>
T *copy_out(const MWD *kept, void (*own)(T *))
{
    MWD *shared = share(kept);
    T *&at = slot(shared, static_cast<T *>(nullptr));
    T *object = at;
    at = nullptr;
    MWD_Free(shared);
    own(object);
    return object;
}

template <typename T>
bool find(DBfile *link, const char *name, T **out, void (*own)(T *))
{
    Busy busy_here;
    *out = nullptr;
    if (!live(link, name))
        return false;
    Entry *e = find_valid(live_key(link, tag(static_cast<T *>(nullptr)), name));
    if (!e)
        return false;
    const Pinned pin(e);
    use(e);
    stats.live_hits++;
    *out = copy_out<T>(e->kept, own);
    return true;
}

template <typename T>
T *keep_object(DBfile *link, const char *name, T *object, void (*own)(T *))
{
    Busy busy_here;
    if (!live(link, name) || !object)
        return object;
    MWD *wrapped = wrap(object);
    Entry *e = keep(Kind::Object, live_key(link, tag(object), name), link, wrapped, {});
    if (!e) {
        slot(wrapped, object) = nullptr;
        MWD_Free(wrapped);
        return object;
    }
    const Pinned pin(e);
    return copy_out<T>(e->kept, own);
}

}  // namespace

namespace mwd_cache_internal {

std::unordered_map<DBfile *, std::map<std::string, std::string>> &live_answers =
    *new std::unordered_map<DBfile *, std::map<std::string, std::string>>;

}  // namespace mwd_cache_internal

bool mwd_cache_find_live_answer(DBfile *link, LiveAnswer what, const char *name, std::string *answer)
{
    Busy busy_here;
    if (!live(link, name))
        return false;
    auto of_link = live_answers.find(link);
    if (of_link == live_answers.end())
        return false;
    auto it = of_link->second.find(live_key(link, what, name));
    if (it == of_link->second.end())
        return false;
    *answer = it->second;
    return true;
}

void mwd_cache_keep_live_answer(DBfile *link, LiveAnswer what, const char *name, const std::string &answer)
{
    Busy busy_here;
    if (!live(link, name))
        return;
    const Changing inserting;
    live_answers[link][live_key(link, what, name)] = answer;
}

bool mwd_cache_find_live(DBfile *link, const char *name, DBquadmesh **out) { return find(link, name, out, mwd_own_quadmesh); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBquadvar **out) { return find(link, name, out, mwd_own_quadvar); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBucdmesh **out) { return find(link, name, out, mwd_own_ucdmesh); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBucdvar **out) { return find(link, name, out, mwd_own_ucdvar); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBpointmesh **out) { return find(link, name, out, mwd_own_pointmesh); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBmeshvar **out) { return find(link, name, out, mwd_own_meshvar); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBmaterial **out) { return find(link, name, out, mwd_own_material); }
bool mwd_cache_find_live(DBfile *link, const char *name, DBmatspecies **out) { return find(link, name, out, mwd_own_matspecies); }

DBquadmesh *mwd_cache_keep_live(DBfile *link, const char *name, DBquadmesh *o) { return keep_object(link, name, o, mwd_own_quadmesh); }
DBquadvar *mwd_cache_keep_live(DBfile *link, const char *name, DBquadvar *o) { return keep_object(link, name, o, mwd_own_quadvar); }
DBucdmesh *mwd_cache_keep_live(DBfile *link, const char *name, DBucdmesh *o) { return keep_object(link, name, o, mwd_own_ucdmesh); }
DBucdvar *mwd_cache_keep_live(DBfile *link, const char *name, DBucdvar *o) { return keep_object(link, name, o, mwd_own_ucdvar); }
DBpointmesh *mwd_cache_keep_live(DBfile *link, const char *name, DBpointmesh *o) { return keep_object(link, name, o, mwd_own_pointmesh); }
DBmeshvar *mwd_cache_keep_live(DBfile *link, const char *name, DBmeshvar *o) { return keep_object(link, name, o, mwd_own_meshvar); }
DBmaterial *mwd_cache_keep_live(DBfile *link, const char *name, DBmaterial *o) { return keep_object(link, name, o, mwd_own_material); }
DBmatspecies *mwd_cache_keep_live(DBfile *link, const char *name, DBmatspecies *o) { return keep_object(link, name, o, mwd_own_matspecies); }
