// Multi-file databases: "file:path" names, the cache of files opened for
// them, the object readers that read through it, and the lookups of an
// object's mesh, type, material and species.
//
// A "file:path" name reads the object path of another file; a relative
// file is taken beside the active window's database.  Files named this way
// come from data files, so only regular files are opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/member_name.h"
#include "engine/data/mvdb_internal.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_quad.h"
#include "engine/data/mwd_cache.h"
#include "engine/data/mwd_util.h"
#include "engine/data/window_db.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"
#include "brek/brek.h"
#include "ruv/ruv.h"

namespace {

// A name relative to a directory ("/" and "" both mean the root).
std::string join_dir(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return "/" + name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The name taken beside the active window's database when it is relative
// and that database's name has a directory.
std::string beside_window_db(const char *name)
{
    return member_beside(name, MWD_WindowDBPath(MWD_ActiveWindow()));
}

// Size in bytes of one element of a Brek data type; 0 for an unknown one.
size_t element_size(int datatype)
{
    switch (datatype) {
    case DB_INTEGER: return sizeof(int);
    case DB_SHORT: return sizeof(short);
    case DB_LONG: return sizeof(long);
    case DB_FLOAT: return sizeof(float);
    case DB_DOUBLE: return sizeof(double);
    case DB_CHAR: return 1;
    default: return 0;
    }
}

// Why the last object read was refused for what it holds.
std::string last_fault;

// A member file opened, with the version of the file it reads
// (MWD_OpenVersioned); none, after the message, when it is no regular file
// or cannot be opened; std::bad_alloc when memory ran out meanwhile.
DBfile *open_member(const std::string &file, FileVersion *version)
{
    MWD_FileVersion(file.c_str(), version);
    const NoMemoryWatch watch;
    DBfile *handle = member_file_openable(file) ? MWD_OpenVersioned(file.c_str(), version) : nullptr;
    if (handle && watch.ran_out()) {
        // Not opened whole for want of memory.
        DBClose(handle);
        handle = nullptr;
    }
    if (!handle) {
        watch.check();
        mwd_error("(open_mvdb) -- Cannot open file: '%s'", file.c_str());
    }
    return handle;
}

// Objects a live simulation's state keeps (the kept data, mwd_cache.h):
// meshes, variables, materials and species; not the multi-block objects.
template <typename T>
constexpr bool kept_live =
    std::is_same<T, DBquadmesh>::value || std::is_same<T, DBquadvar>::value || std::is_same<T, DBucdmesh>::value ||
    std::is_same<T, DBucdvar>::value || std::is_same<T, DBpointmesh>::value || std::is_same<T, DBmeshvar>::value ||
    std::is_same<T, DBmaterial>::value || std::is_same<T, DBmatspecies>::value;

// An object just read, freed.
void free_read(DBquadmesh *o) { mwd_free_quadmesh(o); }
void free_read(DBquadvar *o) { mwd_free_quadvar(o); }
void free_read(DBucdmesh *o) { mwd_free_ucdmesh(o); }
void free_read(DBucdvar *o) { mwd_free_ucdvar(o); }
void free_read(DBpointmesh *o) { mwd_free_pointmesh(o); }
void free_read(DBmeshvar *o) { mwd_free_meshvar(o); }
void free_read(DBmaterial *o) { mwd_free_material(o); }
void free_read(DBmatspecies *o) { mwd_free_matspecies(o); }
void free_read(DBmultimesh *o) { DBFreeMultimesh(o); }
void free_read(DBmultivar *o) { DBFreeMultivar(o); }
void free_read(DBmultimat *o) { DBFreeMultimat(o); }
void free_read(DBmultimatspecies *o) { DBFreeMultimatspecies(o); }

// The common steps of the object readers: no name, the file, the read,
// then the step that fits the object to the engine.  An object of a live
// simulation is asked for once in each of its states.
template <typename T, typename After>
T *read_object(DBfile *db, const char *name, int *status, T *(*get)(DBfile *, const char *),
               int failure, After after)
{
    int ignored;
    if (!status)
        status = &ignored;
    *status = 0;
    last_fault.clear();
    if (!name)
        return nullptr;
    DBfile *file;
    std::string path, filepart;
    if (!mvdb_file_for(db, name, file, path, filepart, status))
        return nullptr;
    T *object = nullptr;
    if constexpr (kept_live<T>)
        if (file && mwd_cache_find_live(file, path.c_str(), &object))
            return object;
    // The library answers a request refused for memory with a failure, or
    // with an object missing what it could not get: either is memory that
    // ran out, never a missing or damaged object.
    const NoMemoryWatch watch;
    object = file ? get(file, path.c_str()) : nullptr;
    if (!object) {
        watch.check();
        if (file)
            last_fault = DBErrorFault();
        *status = failure;
        return nullptr;
    }
    {
        // Freed when fitting it runs out of memory.
        std::unique_ptr<T, void (*)(T *)> fitting(object, free_read);
        watch.check();
        if constexpr (std::is_same<T, DBquadmesh>::value || std::is_same<T, DBucdmesh>::value)
            mwd_measure_narrowed(db, file, path.c_str(), object);
        after(object, filepart);
        fitting.release();
    }
    // The store takes the object, whatever happens.
    if constexpr (kept_live<T>)
        object = mwd_cache_keep_live(file, path.c_str(), object);
    return object;
}

template <typename T>
T *read_object(DBfile *db, const char *name, int *status, T *(*get)(DBfile *, const char *),
               int failure)
{
    return read_object(db, name, status, get, failure, [](T *, const std::string &) {});
}

// Member names of a multi-block object come back absolute.
template <typename T>
T *read_multi(DBfile *db, const char *name, int *status, T *(*get)(DBfile *, const char *),
              char **T::*names, int T::*count)
{
    return read_object(db, name, status, get, 2, [&](T *m, const std::string &filepart) {
        if (!filepart.empty())
            prefix_mvdb_names(m->*names, m->*count, filepart.c_str());
    });
}

// The first object of a table-of-contents list in the directory of the
// named object, as a full name.
int find_in_dir(DBfile *db, const char *name, std::string &out, char **DBtoc::*list,
                int DBtoc::*count)
{
    if (!db || !name)
        return -1;
    DBfile *file;
    std::string path, filepart;
    int status;
    if (!mvdb_file_for(db, name, file, path, filepart, &status) || !file)
        return -1;
    char cwd[DB_PATH_MAX];
    if (DBGetDir(file, cwd) != 0)
        return -1;
    std::string dir;
    bool moved = false;
    if (mvdb_dirname(path.c_str(), dir) == 0) {
        if (dir.empty())
            dir = "/";
        if (dir != cwd) {
            if (DBSetDir(file, dir.c_str()) != 0)
                return -1;
            moved = true;
        }
    } else {
        dir = cwd;
    }
    std::string first;
    const NoMemoryWatch watch;
    if (DBtoc *toc = DBGetToc(file))
        if (toc->*count > 0 && toc->*list && (toc->*list)[0])
            first = (toc->*list)[0];
    if (moved)
        DBSetDir(file, cwd);
    if (first.empty()) {
        watch.check();
        return -1;
    }
    out = (filepart.empty() ? "" : filepart + ":") + (first[0] == '/' ? first : join_dir(dir, first));
    return 0;
}

}  // namespace

bool mvdb_file_for(DBfile *db, const char *name, DBfile *&file, std::string &path,
                   std::string &filepart, int *status)
{
    int opened;
    file = open_mvdb(name, &opened);
    if (opened == -3 || opened == -2) {
        *status = 2;
        return false;
    }
    if (opened == -1)
        file = db;
    if (split_mvdb_name(name, path, filepart) != 0) {
        *status = 1;
        return false;
    }
    return true;
}

std::string mvdb_beside_object(const std::string &filepart, const std::string &path,
                               const std::string &target)
{
    std::string out = filepart.empty() ? "" : filepart + ":";
    size_t slash = path.rfind('/');
    if (target[0] != '/' && slash != std::string::npos)
        out += path.substr(0, slash + 1);
    return out + target;
}

// ---------------------------------------------------------------------------
// Names and the file cache

int is_mvdb_name(const char *name)
{
    return member_colon(name) ? 0 : -1;
}

int mvdb_file_part(const char *name, std::string &out)
{
    out.clear();
    const char *colon = name ? std::strchr(name, ':') : nullptr;
    if (!colon)
        return -1;
    out.assign(name, static_cast<size_t>(colon - name));
    return 0;
}

int split_mvdb_name(const char *name, std::string &path, std::string &file)
{
    path.clear();
    file.clear();
    if (!name)
        return -1;
    const char *colon = std::strchr(name, ':');
    if (colon && colon[1] == '\0')
        return -1;
    if (!split_member_name(name, &file, &path))
        path = name;
    return 0;
}

MvdbCache *mvdb_cache(void)
{
    // Never destroyed, so that it may be used until the process ends.
    static MvdbCache *cache = new MvdbCache();
    return cache;
}

void mvdb_close_all(void)
{
    MvdbCache *c = mvdb_cache();
    for (int s = 0; s < c->count; s++) {
        if (c->files[s])
            DBClose(c->files[s]);
        c->files[s] = nullptr;
        c->names[s].clear();
    }
    c->count = 0;
    c->last = 0;
}

DBfile *open_mvdb(const char *name, int *status)
{
    int ignored;
    if (!status)
        status = &ignored;
    *status = -1;
    if (is_mvdb_name(name) != 0)
        return nullptr;
    std::string full = beside_window_db(name);
    std::string path, file;
    mvdb_file_part(full.c_str(), file);
    MvdbCache *c = mvdb_cache();
    for (int s = 0; s < c->count; s++)
        if (c->names[s] == file) {
            FileVersion now;
            MWD_FileVersion(file.c_str(), &now);
            if (now == c->versions[s]) {
                *status = 1;
                mwd_cache_note_member(c->files[s], c->versions[s]);
                return c->files[s];
            }
            // Replaced or written since it was opened: the slot takes it
            // opened anew, or is left empty when it cannot be (memory that
            // runs out on the way included).
            DBfile *old = c->files[s];
            c->files[s] = nullptr;
            c->names[s].clear();
            if (old)
                DBClose(old);
            c->files[s] = open_member(file, &c->versions[s]);
            if (!c->files[s]) {
                *status = -3;
                return nullptr;
            }
            c->names[s] = file;
            c->opens++;
            *status = 1;
            mwd_cache_note_member(c->files[s], c->versions[s]);
            return c->files[s];
        }
    if (split_mvdb_name(full.c_str(), path, file) != 0)
        return nullptr;
    FileVersion version;
    DBfile *handle = open_member(file, &version);
    if (!handle) {
        *status = -3;
        return nullptr;
    }
    if (add_mvdb(full.c_str(), file.c_str(), handle, version) != 0) {
        DBClose(handle);
        mwd_error("(open_mvdb) -- Filename %s too long.  Filenames must be shorter than %d", name,
                  MVDB_NAME_MAX);
        *status = -3;
        return nullptr;
    }
    *status = 0;
    mwd_cache_note_member(handle, version);
    return handle;
}

int add_mvdb(const char *fullname, const char *file, DBfile *handle, const FileVersion &version)
{
    if (!fullname || std::strlen(fullname) > static_cast<size_t>(MVDB_NAME_MAX - 1)) {
        ErrorMsg("(add_mvdb) -- File name too long.");
        return -1;
    }
    MvdbCache *c = mvdb_cache();
    int slot = c->count;
    if (c->count == MVDB_CACHE_SLOTS) {
        // Slots are filled in turn, so the one after the last filled is the
        // oldest.
        slot = (c->last + 1) % MVDB_CACHE_SLOTS;
        if (c->files[slot])
            DBClose(c->files[slot]);
        c->files[slot] = nullptr;
        c->names[slot].clear();
        c->count--;
    }
    c->names[slot] = file ? file : "";
    c->files[slot] = handle;
    c->versions[slot] = version;
    c->count++;
    c->last = slot;
    c->opens++;
    return 0;
}

// ---------------------------------------------------------------------------
// Mesh name and type

int InqMeshname(DBfile *db, const char *varname, std::string &meshname)
{
    if (!varname)
        return 0;
    DBfile *file;
    std::string path, filepart;
    int status;
    if (!mvdb_file_for(db, varname, file, path, filepart, &status))
        return status;
    // Brek fills at most DB_PATH_MAX - 1 characters: a name that long may
    // have been cut.
    char buf[DB_PATH_MAX] = "";
    std::string kept;
    if (file && mwd_cache_find_live_answer(file, LIVE_MESHNAME, path.c_str(), &kept)) {
        std::snprintf(buf, sizeof buf, "%s", kept.c_str());
    } else {
        const NoMemoryWatch watch;
        if (!file || DBInqMeshname(file, path.c_str(), buf) != 0 || !buf[0]) {
            watch.check();
            return 1;
        }
        mwd_cache_keep_live_answer(file, LIVE_MESHNAME, path.c_str(), buf);
    }
    if (std::strlen(buf) >= static_cast<size_t>(DB_PATH_MAX - 1)) {
        ErrorMsg("(InqMeshname) Char string overflow");
        return 1;
    }
    meshname = mvdb_beside_object(filepart, path, buf);
    return 0;
}

int InqMeshtype(DBfile *db, const char *name, int *status)
{
    int ignored;
    if (!status)
        status = &ignored;
    *status = 0;
    if (!name)
        return 0;
    DBfile *file;
    std::string path, filepart;
    if (!mvdb_file_for(db, name, file, path, filepart, status))
        return 0;
    std::string kept;
    int type = 0;
    if (file && mwd_cache_find_live_answer(file, LIVE_MESHTYPE, path.c_str(), &kept)) {
        type = std::atoi(kept.c_str());
    } else if (file) {
        const NoMemoryWatch watch;
        type = DBInqMeshtype(file, path.c_str());
        if (type > 0)
            mwd_cache_keep_live_answer(file, LIVE_MESHTYPE, path.c_str(), std::to_string(type));
        else
            watch.check();
    }
    if (type <= 0) {
        *status = 3;
        return 0;
    }
    return type;
}

// ---------------------------------------------------------------------------
// Object readers

DBmultimesh *mvdb_GetMultimesh(DBfile *db, const char *name, int *status)
{
    return read_multi(db, name, status, DBGetMultimesh, &DBmultimesh::meshnames,
                      &DBmultimesh::nblocks);
}

DBmultivar *mvdb_GetMultivar(DBfile *db, const char *name, int *status)
{
    return read_multi(db, name, status, DBGetMultivar, &DBmultivar::varnames, &DBmultivar::nvars);
}

DBmultimat *mvdb_GetMultimat(DBfile *db, const char *name, int *status)
{
    return read_multi(db, name, status, DBGetMultimat, &DBmultimat::matnames, &DBmultimat::nmats);
}

DBmultimatspecies *mvdb_GetMultimatspecies(DBfile *db, const char *name, int *status)
{
    return read_multi(db, name, status, DBGetMultimatspecies, &DBmultimatspecies::specnames,
                      &DBmultimatspecies::nspec);
}

DBquadmesh *mvdb_GetQuadmesh(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetQuadmesh, 3, [](DBquadmesh *m, const std::string &) {
        if (m->coordtype == DB_NONCOLLINEAR) {
            transpose_mvdb_arrays(m->coords, 3, m->dims, m->ndims, m->stride, &m->major_order,
                                  m->datatype);
        } else if (m->major_order != 0) {
            // One array per axis: only the order of node-indexed data changes.
            m->major_order = 0;
            QM_SetStrides(m);
        }
    });
}

const char *mvdb_fault(void)
{
    return last_fault.c_str();
}

DBucdmesh *mvdb_GetUcdmesh(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetUcdmesh, 3);
}

DBpointmesh *mvdb_GetPointmesh(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetPointmesh, 3);
}

DBquadvar *mvdb_GetQuadvar(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetQuadvar, 2, [](DBquadvar *v, const std::string &) {
        transpose_mvdb_arrays(v->vals, v->nvals, v->dims, v->ndims, v->stride, &v->major_order,
                              v->datatype);
    });
}

DBucdvar *mvdb_GetUcdvar(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetUcdvar, 2);
}

DBmeshvar *mvdb_GetPointvar(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetPointvar, 2);
}

DBmaterial *mvdb_GetMaterial(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetMaterial, 2, [](DBmaterial *m, const std::string &) {
        void *list = m->matlist;
        transpose_mvdb_arrays(&list, 1, m->dims, m->ndims, m->stride, &m->major_order, DB_INTEGER);
        m->matlist = static_cast<int *>(list);
    });
}

DBmatspecies *mvdb_GetMatspecies(DBfile *db, const char *name, int *status)
{
    return read_object(db, name, status, DBGetMatspecies, 2, [](DBmatspecies *s, const std::string &) {
        void *list = s->speclist;
        transpose_mvdb_arrays(&list, 1, s->dims, s->ndims, s->stride, &s->major_order, DB_INTEGER);
        s->speclist = static_cast<int *>(list);
    });
}

// ---------------------------------------------------------------------------
// Directory lookups, member names, storage order

int mvdb_FindMaterial(DBfile *db, const char *meshname, std::string &out)
{
    return find_in_dir(db, meshname, out, &DBtoc::mat_names, &DBtoc::nmat);
}

int mvdb_FindMatspecies(DBfile *db, const char *matname, std::string &out)
{
    return find_in_dir(db, matname, out, &DBtoc::matspecies_names, &DBtoc::nmatspecies);
}

int mvdb_dirname(const char *path, std::string &out)
{
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash)
        return -1;
    out.assign(path, static_cast<size_t>(slash - path));
    return 0;
}

void prefix_mvdb_names(char **names, int count, const char *objfile)
{
    if (!names || !objfile || !objfile[0])
        return;
    const char *slash = std::strrchr(objfile, '/');
    std::string dir = !slash ? "" : slash == objfile ? "/" : std::string(objfile, slash);
    for (int i = 0; i < count; i++) {
        const char *member = names[i];
        if (!member)
            continue;
        std::string named;
        if (!std::strrchr(member, ':'))
            named = std::string(objfile) + ":" + member;
        else if (member[0] != '/' && slash)
            named = join_dir(dir, member);
        else
            continue;
        std::free(names[i]);
        names[i] = mwd_strdup(named.c_str());
    }
}

void transpose_mvdb_arrays(void **arrays, int narrays, const int *dims, int ndims, int *stride,
                           int *major_order, int datatype)
{
    if (!major_order || *major_order == 0 || ndims < 2 || ndims > 3 || !dims)
        return;
    size_t size = element_size(datatype);
    if (size == 0)
        return;
    long ni = dims[0], nj = dims[1], nk = ndims == 3 ? dims[2] : 1;
    long n = ni > 0 && nj > 0 && nk > 0 ? ni * nj * nk : 0;
    for (int a = 0; arrays && a < narrays; a++) {
        const char *old = static_cast<const char *>(arrays[a]);
        if (!old || n == 0)
            continue;
        char *out = mwd_new_array<char>(static_cast<size_t>(n) * size);
        for (long k = 0; k < nk; k++)
            for (long j = 0; j < nj; j++)
                for (long i = 0; i < ni; i++)
                    std::memcpy(out + (i + ni * j + ni * nj * k) * size,
                                old + (k + nk * j + nj * nk * i) * size, size);
        std::free(arrays[a]);
        arrays[a] = out;
    }
    if (stride) {
        stride[0] = 1;
        stride[1] = static_cast<int>(ni);
        stride[2] = ndims == 3 ? static_cast<int>(ni * nj) : 0;
    }
    *major_order = 0;
}
