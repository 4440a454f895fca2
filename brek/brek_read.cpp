// Object readers: each hands the name to its driver slot and returns the
// new record; the quad mesh reader completes labels and index ranges, the
// UCD mesh reader labels and zone shapes; and the one-component quad
// variable read into the caller's buffers.

#include "brek/brek_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// A reader that only hands the name to its slot.
template <class T>
T *plain_reader(const char *fname, DBfile *dbfile, const char *name, const char *detail,
                T *(*DBfileOps::*slot)(DBfile *, const char *))
{
    // The typed null fixes the failure value as a T *, and T itself is deduced from the slot's
    // return type. A reader therefore cannot be paired with a slot that yields another record
    // type.
    return db_NamedSlotCall(fname, static_cast<T *>(nullptr), dbfile, name, detail, slot);
}

}  // namespace

DBcompoundarray *DBGetCompoundarray(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetCompoundarray", dbfile, name, "array name",
                        &DBfileOps::get_compoundarray);
}

DBcurve *DBGetCurve(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetCurve", dbfile, name, "curve name", &DBfileOps::get_curve);
}

DBmaterial *DBGetMaterial(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetMaterial", dbfile, name, "material name",
                        &DBfileOps::get_material);
}

DBmatspecies *DBGetMatspecies(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetMatspecies", dbfile, name, "material species name",
                        &DBfileOps::get_matspecies);
}

DBmultimesh *DBGetMultimesh(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetMultimesh", dbfile, name, "multimesh name",
                        &DBfileOps::get_multimesh);
}

DBmultivar *DBGetMultivar(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetMultivar", dbfile, name, "multivar name",
                        &DBfileOps::get_multivar);
}

DBmultimat *DBGetMultimat(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetMultimat", dbfile, name, "multimat name",
                        &DBfileOps::get_multimat);
}

DBmultimatspecies *DBGetMultimatspecies(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetMultimatspecies", dbfile, name, "multimatspecies name",
                        &DBfileOps::get_multimatspecies);
}

DBpointmesh *DBGetPointmesh(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetPointmesh", dbfile, name, "pointmesh name",
                        &DBfileOps::get_pointmesh);
}

DBmeshvar *DBGetPointvar(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetPointvar", dbfile, name, "pointvar name",
                        &DBfileOps::get_pointvar);
}

// Besides serving callers directly, this is the nested read that DBGetQuadvar1 copies its results
// from.
DBquadvar *DBGetQuadvar(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetQuadvar", dbfile, name, "quadvar name", &DBfileOps::get_quadvar);
}

DBucdvar *DBGetUcdvar(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetUcdvar", dbfile, name, "UCDvar name", &DBfileOps::get_ucdvar);
}

DBfacelist *DBGetFacelist(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetFacelist", dbfile, name, "facelist name",
                        &DBfileOps::get_facelist);
}

// A zone list read on its own comes back as the driver built it. Missing shape types are filled in
// only when the list is reached through DBGetUcdmesh.
DBzonelist *DBGetZonelist(DBfile *dbfile, const char *name)
{
    return plain_reader("DBGetZonelist", dbfile, name, "zonelist name",
                        &DBfileOps::get_zonelist);
}

namespace {

// Gives every axis below ndims that has no label its default; false when
// memory runs out.
bool default_axis_labels(char **labels, int ndims)
{
    // Labels receive separate heap copies of these literals through save_string, never pointers to
    // them.
    static const char *const names[3] = {"X Axis", "Y Axis", "Z Axis"};
    // Other dimension counts are no failure: there is no default name for a fourth axis, so the
    // labels are left as they are.
    if (ndims < 1 || ndims > 3)
        return true;
    // With ndims 2 and only labels[0] set to "R", labels[1] becomes "Y Axis" and "R" stays. After
    // a failed copy, the labels already set remain in the record for the caller to free with it.
    for (int axis = ndims - 1; axis >= 0; axis--) {
        if (!labels[axis] && !(labels[axis] = save_string(names[axis])))
            return false;
    }
    return true;
}

}  // namespace

DBquadmesh *DBGetQuadmesh(DBfile *dbfile, const char *name)
{
    return db_PublicCall("DBGetQuadmesh", static_cast<DBquadmesh *>(nullptr),
                         [&](DBCallFrame &frame) -> DBquadmesh * {
        // Runs the slot within this call's own frame, so the completion below can still report
        // through the same frame.
        DBquadmesh *qm = db_CallNamedSlot(frame, static_cast<DBquadmesh *>(nullptr), dbfile,
                                          name, "quadmesh name", &DBfileOps::get_quadmesh);
        if (!qm)
            return nullptr;
        // A record without all its labels is not handed out: the whole mesh is freed and the
        // caller gets null with DBE_NOMEM.
        if (!default_axis_labels(qm->labels, qm->ndims)) {
            DBFreeQuadmesh(qm);
            frame.report(DBE_NOMEM, nullptr);
            return nullptr;
        }
        // Sets all three axes, whatever ndims is, so the range spans the whole mesh: dims of 10,
        // 20, 0 give starts 0, 0, 0 and sizes 10, 20, 0. Values the driver put there are
        // overwritten.
        for (int i = 0; i < 3; i++) {
            qm->start_index[i] = 0;
            qm->size_index[i] = qm->dims[i];
        }
        return qm;
    });
}

namespace {

// The zone shape of a group of zones of `size` nodes in `ndims`
// dimensions.
int shape_of(int ndims, int size)
{
    // The node count alone decides within a dimension: 4 nodes mean a quad in 2-D but a
    // tetrahedron in 3-D.
    switch (ndims) {
    case 1: return DB_ZONETYPE_BEAM;
    case 2:
        return size == 3 ? DB_ZONETYPE_TRIANGLE : size == 4 ? DB_ZONETYPE_QUAD : DB_ZONETYPE_POLYGON;
    case 3:
        // Counts without a shape of their own, such as 7, become polyhedra.
        switch (size) {
        case 4: return DB_ZONETYPE_TET;
        case 5: return DB_ZONETYPE_PYRAMID;
        case 6: return DB_ZONETYPE_PRISM;
        case 8: return DB_ZONETYPE_HEX;
        default: return DB_ZONETYPE_POLYHEDRON;
        }
    // A dimension count outside 1 to 3 yields 0, the value calloc also leaves in an unfilled
    // entry.
    default: return 0;
    }
}

// Gives a zone list without shape types the types its shape sizes imply;
// false when memory runs out.
bool db_FillZonelistShapetypes(DBzonelist *z)
{
    // Types already present are kept. A null list counts as success, so a mesh without zones is
    // not mistaken for lack of memory.
    if (!z || z->shapetype || z->nshapes <= 0)
        return true;
    z->shapetype = static_cast<int *>(calloc(static_cast<size_t>(z->nshapes), sizeof(int)));
    if (!z->shapetype)
        return false;
    // When there are no shape sizes the loop does not run and all types stay 0 from calloc.
    for (int i = 0; z->shapesize && i < z->nshapes; i++)
        z->shapetype[i] = shape_of(z->ndims, z->shapesize[i]);
    return true;
}

}  // namespace

DBucdmesh *DBGetUcdmesh(DBfile *dbfile, const char *name)
{
    return db_PublicCall("DBGetUcdmesh", static_cast<DBucdmesh *>(nullptr),
                         [&](DBCallFrame &frame) -> DBucdmesh * {
        DBucdmesh *um = db_CallNamedSlot(frame, static_cast<DBucdmesh *>(nullptr), dbfile, name,
                                         "UCDmesh name", &DBfileOps::get_ucdmesh);
        if (!um)
            return nullptr;
        // Either allocation failing discards the whole mesh. The || skips the shape types once the
        // labels have failed.
        if (!default_axis_labels(um->labels, um->ndims) || !db_FillZonelistShapetypes(um->zones)) {
            DBFreeUcdmesh(um);
            frame.report(DBE_NOMEM, nullptr);
            return nullptr;
        }
        return um;
    });
}

// Each output pointer may be null to skip that item. No buffer size is passed in, so data must
// have room for nels values and mixdata for mixlen values of the variable's type.
int DBGetQuadvar1(DBfile *dbfile, const char *name, void *data, int *dims, int *ndims,
                  void *mixdata, int *mixlen, int *datatype, int *centering)
{
    return db_PublicCall("DBGetQuadvar1", -1, [&](DBCallFrame &frame) {
        const char *leaf = dbfile ? frame.switch_dir(dbfile, name) : name;
        DBquadvar *qv = DBGetQuadvar(dbfile, leaf);
        if (!qv)
            return frame.report(DBE_CALLFAIL, "DBGetQuadvar1");
        // Declared right after the null test, so the record is freed on every later return,
        // including the refusals below.
        struct Release {
            DBquadvar *qv;
            ~Release() { DBFreeQuadvar(qv); }
        } release{qv};
        int size = db_GetMachDataSize(qv->datatype);
        // Only the first component is handed out; the mixed values are those
        // of the same component.
        if (qv->nvals < 1 || !qv->vals || (qv->nels > 0 && !qv->vals[0]) || size <= 0 ||
            (mixdata && qv->mixlen > 0 && (!qv->mixvals || !qv->mixvals[0])))
            return frame.report(DBE_CALLFAIL, "DBGetQuadvar1");
        // All checks are behind us, so a refused call leaves the caller's buffers untouched. With
        // 8-byte doubles and nels 6 this copies 48 bytes.
        if (data && qv->nels > 0)
            memcpy(data, qv->vals[0], static_cast<size_t>(size) * static_cast<size_t>(qv->nels));
        if (ndims)
            *ndims = qv->ndims;
        // Only the first axis's alignment is consulted: exactly 0 means node-centred, anything
        // else zone-centred.
        if (centering)
            *centering = qv->align[0] == 0.0f ? DB_NODECENT : DB_ZONECENT;
        if (datatype)
            *datatype = qv->datatype;
        if (mixlen)
            *mixlen = qv->mixlen;
        // Writes at most three entries, and fewer when ndims is smaller; the rest of the caller's
        // array keeps its values.
        for (int i = 0; dims && i < qv->ndims && i < 3; i++)
            dims[i] = qv->dims[i];
        if (mixdata && qv->mixlen > 0)
            memcpy(mixdata, qv->mixvals[0],
                   static_cast<size_t>(size) * static_cast<size_t>(qv->mixlen));
        return 0;
    });
}
