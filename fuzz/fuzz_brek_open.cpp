// Opens mutated Brek files through the probe, builds the table of contents
// and reads what it lists: object types, generic objects and their
// components, every object through the typed reader of its kind (the other
// objects through the zone and face list readers), plain variables,
// subdirectories.  A damaged file must end in an error, never in a crash, a
// hang or an overrun.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brek/brek_internal.h"
#include "brek/hj_group.h"

namespace {

// Both limits bound what one damaged file can make the harness read. VAR_BYTES_MAX is 1 MiB: it
// caps a plain variable's bytes and, divided by the 8 bytes of a double, a quad variable's values
// at 131072. COMPONENTS_MAX caps the components read per object, not those freed.
enum { VAR_BYTES_MAX = 1 << 20, COMPONENTS_MAX = 64 };

std::string input_path()
{
    // The process id keeps fuzzers running side by side off each other's file. An empty TMPDIR
    // counts as unset.
    const char *tmp = getenv("TMPDIR");
    return std::string(tmp && tmp[0] ? tmp : "/tmp") + "/fuzz_brek_open." +
           std::to_string(getpid()) + ".brek";
}

// A typed reader whose record is released at once.
template <class T>
void read_typed(T *(*reader)(DBfile *, const char *), void (*release)(T *), DBfile *f,
                const std::string &name)
{
    // The reader's result is passed on unchecked, so a release function used here must accept the
    // null of a failed read.
    release(reader(f, name.c_str()));
}

// The typed readers of one list of the table of contents.
struct TypedList {
    // Pointers to members let one table serve any DBtoc: walk() applies them to the table of the
    // directory it is in.
    char **DBtoc::*names;
    int DBtoc::*count;
    void (*read)(DBfile *, const std::string &);
};

const TypedList typed_lists[] = {
    {&DBtoc::qmesh_names, &DBtoc::nqmesh,
     [](DBfile *f, const std::string &n) { read_typed(DBGetQuadmesh, DBFreeQuadmesh, f, n); }},
    {&DBtoc::qvar_names, &DBtoc::nqvar,
     [](DBfile *f, const std::string &n) {
         read_typed(DBGetQuadvar, DBFreeQuadvar, f, n);
         int dims[3], ndims, mixlen, datatype, centering;
         // Only a variable small enough for the buffer is unpacked.
         DBquadvar *q = DBGetQuadvar(f, n.c_str());
         // The buffers hold doubles, hence the division by 8. A negative mixlen passes this test,
         // so the size of mix is chosen by sign: a mixlen of -1 or 0 gives one element, never a
         // huge size_t.
         if (q && q->nels > 0 && q->nels <= VAR_BYTES_MAX / 8 && q->mixlen <= VAR_BYTES_MAX / 8) {
             std::vector<double> data(static_cast<size_t>(q->nels)),
                 mix(static_cast<size_t>(q->mixlen > 0 ? q->mixlen : 1));
             DBGetQuadvar1(f, n.c_str(), data.data(), dims, &ndims, mix.data(), &mixlen,
                           &datatype, &centering);
         }
         DBFreeQuadvar(q);
     }},
    {&DBtoc::ucdmesh_names, &DBtoc::nucdmesh,
     [](DBfile *f, const std::string &n) { read_typed(DBGetUcdmesh, DBFreeUcdmesh, f, n); }},
    {&DBtoc::ucdvar_names, &DBtoc::nucdvar,
     [](DBfile *f, const std::string &n) { read_typed(DBGetUcdvar, DBFreeUcdvar, f, n); }},
    {&DBtoc::multimesh_names, &DBtoc::nmultimesh,
     [](DBfile *f, const std::string &n) { read_typed(DBGetMultimesh, DBFreeMultimesh, f, n); }},
    {&DBtoc::multivar_names, &DBtoc::nmultivar,
     [](DBfile *f, const std::string &n) { read_typed(DBGetMultivar, DBFreeMultivar, f, n); }},
    {&DBtoc::multimat_names, &DBtoc::nmultimat,
     [](DBfile *f, const std::string &n) { read_typed(DBGetMultimat, DBFreeMultimat, f, n); }},
    {&DBtoc::multimatspecies_names, &DBtoc::nmultimatspecies,
     [](DBfile *f, const std::string &n) {
         read_typed(DBGetMultimatspecies, DBFreeMultimatspecies, f, n);
     }},
    {&DBtoc::mat_names, &DBtoc::nmat,
     [](DBfile *f, const std::string &n) { read_typed(DBGetMaterial, DBFreeMaterial, f, n); }},
    {&DBtoc::matspecies_names, &DBtoc::nmatspecies,
     [](DBfile *f, const std::string &n) { read_typed(DBGetMatspecies, DBFreeMatspecies, f, n); }},
    {&DBtoc::curve_names, &DBtoc::ncurve,
     [](DBfile *f, const std::string &n) { read_typed(DBGetCurve, DBFreeCurve, f, n); }},
    {&DBtoc::ptmesh_names, &DBtoc::nptmesh,
     [](DBfile *f, const std::string &n) { read_typed(DBGetPointmesh, DBFreePointmesh, f, n); }},
    {&DBtoc::ptvar_names, &DBtoc::nptvar,
     [](DBfile *f, const std::string &n) { read_typed(DBGetPointvar, DBFreeMeshvar, f, n); }},
    {&DBtoc::array_names, &DBtoc::narrays,
     [](DBfile *f, const std::string &n) {
         read_typed(DBGetCompoundarray, DBFreeCompoundarray, f, n);
     }},
    {&DBtoc::obj_names, &DBtoc::nobj,
     [](DBfile *f, const std::string &n) {
         // The table of contents does not say which kind a generic object is, so both readers are
         // tried on each.
         read_typed(DBGetZonelist, DBFreeZonelist, f, n);
         read_typed(DBGetFacelist, DBFreeFacelist, f, n);
     }},
};

// Copies a list into strings the caller owns. A null list or a count of zero or less gives an
// empty result, and null entries are skipped.
std::vector<std::string> names(char **list, int n)
{
    std::vector<std::string> v;
    for (int i = 0; list && i < n; i++)
        if (list[i])
            v.push_back(list[i]);
    return v;
}

void read_object(DBfile *f, const std::string &name)
{
    DBInqVarType(f, name.c_str());
    if (DBobject *obj = DBGetObject(f, name.c_str()))
        DBFreeObject(obj);
    // Both start null so that the frees below get defined pointers even if the call sets neither.
    char **comps = nullptr, **values = nullptr;
    int n = DBGetComponentNames(f, name.c_str(), &comps, &values);
    for (int i = 0; i < n && i < COMPONENTS_MAX; i++) {
        if (!comps[i])
            continue;
        DBGetComponentType(f, name.c_str(), comps[i]);
        free(DBGetComponent(f, name.c_str(), comps[i]));
    }
    // Freed with the full count n, although the loop above may have stopped at COMPONENTS_MAX.
    db_FreeNames(comps, n);
    db_FreeNames(values, n);
    char mesh[DB_PATH_MAX];
    DBInqMeshname(f, name.c_str(), mesh);
}

void read_variable(DBfile *f, const std::string &name)
{
    DBInqVarType(f, name.c_str());
    DBGetVarType(f, name.c_str());
    int dims[8];
    DBGetVarDims(f, name.c_str(), 8, dims);
    // The size is asked for before the value, so a variable that claims more than 1 MiB is never
    // loaded.
    int bytes = DBGetVarByteLength(f, name.c_str());
    if (bytes > 0 && bytes <= VAR_BYTES_MAX)
        free(DBGetVar(f, name.c_str()));
}

// The contents of the current directory, and of its subdirectories down to
// `depth` more levels.
void walk(DBfile *f, int depth)
{
    DBtoc *toc = DBGetToc(f);
    if (!toc)
        return;
    // Copies: reading may drop the table.
    std::vector<std::string> objects;
    // These are still the table's own pointers; they must be turned into strings before the first
    // read below.
    const std::vector<std::pair<char **, int>> lists = {
        {toc->qmesh_names, toc->nqmesh},     {toc->qvar_names, toc->nqvar},
        {toc->ucdmesh_names, toc->nucdmesh}, {toc->ucdvar_names, toc->nucdvar},
        {toc->multimesh_names, toc->nmultimesh}, {toc->multivar_names, toc->nmultivar},
        {toc->multimat_names, toc->nmultimat},
        {toc->multimatspecies_names, toc->nmultimatspecies},
        {toc->mat_names, toc->nmat},         {toc->matspecies_names, toc->nmatspecies},
        {toc->curve_names, toc->ncurve},     {toc->ptmesh_names, toc->nptmesh},
        {toc->ptvar_names, toc->nptvar},     {toc->array_names, toc->narrays},
        {toc->obj_names, toc->nobj},
    };
    for (const auto &l : lists)
        for (const std::string &n : names(l.first, l.second))
            objects.push_back(n);
    // The pointers go into the static typed_lists, so they outlast the table of contents.
    std::vector<std::pair<const TypedList *, std::string>> typed;
    for (const TypedList &l : typed_lists)
        for (const std::string &n : names(toc->*l.names, toc->*l.count))
            typed.emplace_back(&l, n);
    std::vector<std::string> vars = names(toc->var_names, toc->nvar);
    std::vector<std::string> dirs = names(toc->dir_names, toc->ndir);
    for (const std::string &o : objects)
        read_object(f, o);
    for (const auto &t : typed)
        t.first->read(f, t.second);
    for (const std::string &v : vars)
        read_variable(f, v);
    // Tested after the reading, so a directory at depth 0 is still read but not entered further.
    // Started with 2, the walk covers the top directory and two levels below it, which also ends a
    // chain of directories that loops.
    if (depth <= 0)
        return;
    for (const std::string &d : dirs) {
        // The step back up is taken only after a successful step down; otherwise a bad name would
        // move the walk above its directory.
        if (DBSetDir(f, d.c_str()) == 0) {
            walk(f, depth - 1);
            DBSetDir(f, "..");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = input_path();
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    fwrite(data, 1, size, out);
    // Closing flushes the bytes to disk before DBOpen reads them by name.
    fclose(out);

    DBSetErrorLevel(DB_REPORT_NONE, nullptr);
    // Both ways the readers deliver values: as stored, and as the engine
    // asks for them, in single precision.
    DBForceSingle(size % 2);
    if (DBfile *f = DBOpen(path.c_str(), DB_UNKNOWN, DB_READ)) {
        walk(f, 2);
        DBClose(f);
    }
    // Every input reuses the same path, so cached state is dropped before the next file takes its
    // place.
    HJ_ClearCache();
    unlink(path.c_str());
    return 0;
}
