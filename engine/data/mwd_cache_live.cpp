// The objects a live simulation sent, kept within its present state (the
// data kept between plots, mwd_cache.h).  Each is kept as an entry of its
// own whose record is a block holding the object alone, so that the budgets
// count it with everything else; the caller gets a copy with arrays of its
// own, as a fetch would give it, which the reads change as they please.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_cache_arrays.h"
#include "engine/data/mwd_cache_entries.h"
#include "engine/data/mwd_cache_live.h"
#include "engine/data/mwd_cache_release.h"
#include "engine/data/mwd_util.h"

using namespace mwd_cache_internal;

namespace {

// The record that carries an object: one quad block for quad meshes, quad
// variables, materials and species; one ucd block for ucd meshes and
// variables; one point block for point meshes and variables.  Made empty
// first, so that the object is given to it only once it can take it
// without memory (slot).
template <typename Block>
GivenMwd with_block(Block **MWD::*blocks, int MWD::*count, Block *(*make)(void), bool var)
{
    GivenMwd m(MWD_New());
    m.get()->*blocks = mwd_new_array<Block *>(1);
    m.get()->*count = 1;
    Block *b = (m.get()->*blocks)[0] = make();
    if (var) {
        using VarPtr = std::remove_reference_t<decltype(b->vars[0])>;
        b->vars = mwd_new_array<VarPtr>(1);
        b->nvars = 1;
    }
    return m;
}

GivenMwd quad_record(bool var) { return with_block(&MWD::qmd, &MWD::nqmesh, QMD_New, var); }
GivenMwd ucd_record(bool var) { return with_block(&MWD::umd, &MWD::numesh, UMD_New, var); }
GivenMwd point_record(bool var) { return with_block(&MWD::pmd, &MWD::npmesh, PMD_New, var); }

GivenMwd record_for(DBquadmesh *) { return quad_record(false); }
GivenMwd record_for(DBquadvar *) { return quad_record(true); }
GivenMwd record_for(DBmaterial *) { return quad_record(false); }
GivenMwd record_for(DBmatspecies *) { return quad_record(false); }
GivenMwd record_for(DBucdmesh *) { return ucd_record(false); }
GivenMwd record_for(DBucdvar *) { return ucd_record(true); }
GivenMwd record_for(DBpointmesh *) { return point_record(false); }
GivenMwd record_for(DBmeshvar *) { return point_record(true); }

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

// An object of the caller's, freed with its free function unless handed
// out.
template <typename T>
using OwnObject = std::unique_ptr<T, void (*)(T *)>;

void free_object(DBquadmesh *o) { mwd_free_quadmesh(o); }
void free_object(DBquadvar *o) { mwd_free_quadvar(o); }
void free_object(DBmaterial *o) { mwd_free_material(o); }
void free_object(DBmatspecies *o) { mwd_free_matspecies(o); }
void free_object(DBucdmesh *o) { mwd_free_ucdmesh(o); }
void free_object(DBucdvar *o) { mwd_free_ucdvar(o); }
void free_object(DBpointmesh *o) { mwd_free_pointmesh(o); }
void free_object(DBmeshvar *o) { mwd_free_meshvar(o); }

// The caller's copy of the object of a kept record: the record shared,
// the object taken out of it and given arrays of its own.  One that runs
// out of memory on the way is freed, its holds given back.
template <typename T>
T *copy_out(const MWD *kept, void (*own)(T *))
{
    GivenMwd shared(share(kept));
    T *&at = slot(shared.get(), static_cast<T *>(nullptr));
    OwnObject<T> object(at, free_object);
    at = nullptr;
    shared.reset();
    own(object.get());
    return object.release();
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
    *out = copy_out<T>(e->kept, own);
    stats.live_hits++;
    return true;
}

// The object is the store's from the call on: kept, handed back, or freed
// when memory runs out before it is either.
template <typename T>
T *keep_object(DBfile *link, const char *name, T *object, void (*own)(T *))
{
    Busy busy_here;
    if (!live(link, name) || !object)
        return object;
    OwnObject<T> given(object, free_object);
    const std::string key = live_key(link, tag(object), name);
    GivenMwd wrapped = record_for(object);
    slot(wrapped.get(), object) = given.release();
    Entry *e = keep(Kind::Object, key, link, wrapped.get(), {});
    if (!e) {
        slot(wrapped.get(), object) = nullptr;
        return object;
    }
    wrapped.release();
    const Pinned pin(e);
    return copy_out<T>(e->kept, own);
}

}  // namespace

namespace {

// What each live link answered about its objects in its present state, by
// the key of the question; forgotten with the state.
std::unordered_map<DBfile *, std::map<std::string, std::string>> &live_answers =
    *new std::unordered_map<DBfile *, std::map<std::string, std::string>>;

}  // namespace

void mwd_cache_internal::forget_live_answers(DBfile *link)
{
    if (link)
        live_answers.erase(link);
    else
        live_answers.clear();
}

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
    std::string key = live_key(link, what, name), value = answer;
    const Changing inserting;
    auto of_link = live_answers.try_emplace(link);
    try {
        of_link.first->second.insert_or_assign(std::move(key), std::move(value));
    } catch (...) {
        // No answers of a link is no list of them.
        if (of_link.second)
            live_answers.erase(of_link.first);
        throw;
    }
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
