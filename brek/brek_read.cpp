// Object readers: each hands the name to its driver slot and returns the
// new record; the quad mesh reader completes labels and index ranges.

#include "brek/brek_internal.h"

#include <cstdlib>

DBcompoundarray *DBGetCompoundarray(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBGetCompoundarray", static_cast<DBcompoundarray *>(nullptr),
                            dbfile, name, "array name", &DBfileOps::get_compoundarray);
}

namespace {

// Gives every axis below ndims that has no label its default; false when
// memory runs out.
bool default_axis_labels(char **labels, int ndims)
{
    static const char *const names[3] = {"X Axis", "Y Axis", "Z Axis"};
    if (ndims < 1 || ndims > 3)
        return true;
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
        DBquadmesh *qm = db_CallNamedSlot(frame, static_cast<DBquadmesh *>(nullptr), dbfile,
                                          name, "quadmesh name", &DBfileOps::get_quadmesh);
        if (!qm)
            return nullptr;
        if (!default_axis_labels(qm->labels, qm->ndims)) {
            DBFreeQuadmesh(qm);
            frame.report(DBE_NOMEM, nullptr);
            return nullptr;
        }
        for (int i = 0; i < 3; i++) {
            qm->start_index[i] = 0;
            qm->size_index[i] = qm->dims[i];
        }
        return qm;
    });
}
