// Small inquiries about one name of an open file: its type, an attribute
// of a variable, one component of an object and that component's type.

#include "brek/brek_internal.h"

// Each function checks its arguments, passes the request to one driver operation and returns that
// operation's result unchanged, or its own failure value; only DBGetAtt changes directory for a
// slashed name.
int DBInqVarType(DBfile *dbfile, const char *name)
{
    return db_PublicCall("DBInqVarType", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.name_ok(name, "variable name") ||
            !frame.slot_ok(dbfile, dbfile->ops.inq_var_type))
            return -1;
        return dbfile->ops.inq_var_type(dbfile, name);
    });
}

void *DBGetAtt(DBfile *dbfile, const char *var, const char *att)
{
    return db_PublicCall("DBGetAtt", static_cast<void *>(nullptr),
                         [&](DBCallFrame &frame) -> void * {
        if (!frame.file_ok(dbfile))
            return nullptr;
        // In an outermost call with pathok 0, "/mesh/p" switches to "/mesh" and leaves "p"; the
        // frame changes back when the call ends. A null name comes back unchanged for name_ok to
        // refuse.
        const char *leaf = frame.switch_dir(dbfile, var);
        if (!frame.name_ok(leaf, "variable name") || !frame.name_ok(att, "attribute name") ||
            !frame.slot_ok(dbfile, dbfile->ops.get_att))
            return nullptr;
        return dbfile->ops.get_att(dbfile, leaf, att);
    });
}

namespace {

// The common checks of the two component inquiries; names pass unchanged.
template <class R, class Slot>
R component_call(const char *fname, R fail, DBfile *dbfile, const char *obj, const char *comp,
                 Slot DBfileOps::*slot)
{
    return db_PublicCall(fname, fail, [&](DBCallFrame &frame) -> R {
        // The slot arrives as a member pointer because it can be read only after file_ok has ruled
        // out a null dbfile.
        if (!frame.file_ok(dbfile) || !frame.name_ok(obj, "object name") ||
            !frame.name_ok(comp, "component name") || !frame.slot_ok(dbfile, dbfile->ops.*slot))
            return fail;
        return (dbfile->ops.*slot)(dbfile, obj, comp);
    });
}

}  // namespace

void *DBGetComponent(DBfile *dbfile, const char *obj, const char *comp)
{
    return component_call("DBGetComponent", static_cast<void *>(nullptr), dbfile, obj, comp,
                          &DBfileOps::get_component);
}

int DBGetComponentType(DBfile *dbfile, const char *obj, const char *comp)
{
    // Failure gives DB_NOTYPE here, not the -1 of DBInqVarType; the cast makes int the result type
    // of the template.
    return component_call("DBGetComponentType", static_cast<int>(DB_NOTYPE), dbfile, obj, comp,
                          &DBfileOps::get_component_type);
}
