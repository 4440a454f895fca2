// Plain variables: existence, type, length and contents.

#include "brek/brek_internal.h"

int DBInqVarExists(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBInqVarExists", 0, dbfile, name, "variable name",
                            &DBfileOps::inq_var_exists);
}

void *DBGetVar(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBGetVar", static_cast<void *>(nullptr), dbfile, name,
                            "variable name", &DBfileOps::get_var);
}

int DBGetVarLength(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBGetVarLength", -1, dbfile, name, "variable name",
                            &DBfileOps::get_var_length);
}

int DBGetVarType(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBGetVarType", -1, dbfile, name, "variable name",
                            &DBfileOps::get_var_type);
}
