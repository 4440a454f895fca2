// Object classification: which kind of data (quad, ucd, point or
// multi-block) a list of file object names describes, and the material
// that a species object belongs to.
#include <cstdlib>
#include <string>

#include "engine/data/mvdb_internal.h"
#include "engine/data/mwd.h"
#include "engine/data/mwd_file.h"
#include "engine/data/mwd_util.h"
#include "engine/shell/messages.h"
#include "engine/shell/no_memory.h"

namespace {

// The kinds of data that object types mark.
struct Kinds {
    bool quad = false, ucd = false, multi = false, point = false;

    // false for a type that marks no kind.
    bool mark(int type)
    {
        switch (type) {
        case DB_COLLINEAR:
        case DB_NONCOLLINEAR:
        case DB_QUADMESH:
        case DB_QUADVAR: quad = true; return true;
        case DB_UCDMESH:
        case DB_UCDVAR: ucd = true; return true;
        case DB_MULTIMESH:
        case DB_MULTIVAR:
        case DB_MULTIMAT:
        case DB_MULTIMATSPECIES: multi = true; return true;
        case DB_POINTMESH:
        case DB_POINTVAR: point = true; return true;
        default: return false;
        }
    }
    // A mesh type: the kind of the data on it.
    void mark_mesh(int type)
    {
        if (type == DB_COLLINEAR || type == DB_NONCOLLINEAR || type == DB_QUADMESH ||
            type == DB_UCDMESH || type == DB_MULTIMESH || type == DB_POINTMESH)
            mark(type);
    }
    int count() const { return quad + ucd + multi + point; }
    int kind() const
    {
        return quad ? MWD_KIND_QUAD : ucd ? MWD_KIND_UCD : multi ? MWD_KIND_MULTI : MWD_KIND_POINT;
    }
};

}  // namespace

int MWD_CheckTypes(DBfile *db, const char *const *names, int count, int *types)
{
    if (!names || count <= 0 || !types) {
        ErrorMsg("(MWD_CheckTypes) Internal Error.  Bad arguments.");
        return -1;
    }
    Kinds kinds;
    const char *material = nullptr, *species = nullptr;
    for (int i = 0; i < count; i++) {
        if (!names[i]) {
            ErrorMsg("(MWD_CheckTypes) Internal Error.  Null value.");
            return -1;
        }
        int status;
        types[i] = InqMeshtype(db, names[i], &status);
        if (kinds.mark(types[i]))
            continue;
        if (types[i] == DB_MATERIAL && !material) {
            material = names[i];
        } else if (types[i] == DB_MATSPECIES && !species) {
            species = names[i];
        } else if (types[i] != DB_MATERIAL && types[i] != DB_MATSPECIES) {
            mwd_error("(MWD_CheckTypes) Invalid variable %s.", names[i]);
            return -1;
        }
    }
    if (kinds.count() == 0) {
        std::string from_species, mesh;
        if (species && !material)
            material = SpeciesMatname(db, species, from_species);
        int status;
        if (material && InqMeshname(db, material, mesh) == 0)
            kinds.mark_mesh(InqMeshtype(db, mesh.c_str(), &status));
    }
    if (kinds.count() != 1) {
        ErrorMsg("(MWD_CheckTypes) Could not resolve type of mesh data.");
        return -1;
    }
    return kinds.kind();
}

const char *SpeciesMatname(DBfile *db, const char *species, std::string &buf)
{
    if (!species)
        return nullptr;
    DBfile *file;
    std::string path, filepart;
    int status;
    if (!mvdb_file_for(db, species, file, path, filepart, &status) || !file)
        return nullptr;
    const NoMemoryWatch watch;
    if (DBGetComponentType(file, path.c_str(), "matname") != DB_CHAR) {
        watch.check();
        return nullptr;
    }
    // The value may be another component of that name, of another type:
    // it ends in a zero byte after what was stored, where the name ends at
    // the latest.
    char *matname = static_cast<char *>(DBGetComponent(file, path.c_str(), "matname"));
    if (!matname) {
        watch.check();
        return nullptr;
    }
    std::string name = matname;
    std::free(matname);
    if (name.empty())
        return nullptr;
    // The material takes the place of the species' own last name element.
    buf = mvdb_beside_object(filepart, path, name);
    return buf.c_str();
}
