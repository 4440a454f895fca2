// Plain variables: existence, type, length, dimensions and contents; the
// mesh a variable belongs to and the type of a mesh.

#include "brek/brek_internal.h"

// Forwards questions about variables and meshes to the operation slots that a driver installed in
// the open file. Calls that take only a file and a name hand db_NamedSlotCall a plain result
// value, a label for the name and the slot to use. Calls with further arguments go through
// named_call, where a small lambda tests those arguments before the slot is looked at. The slots
// do the reading; nothing is kept here between calls.
int DBInqVarExists(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBInqVarExists", 0, dbfile, name, "variable name",
                            &DBfileOps::inq_var_exists);
}

void *DBGetVar(DBfile *dbfile, const char *name)
{
    // The cast gives the null the type void *, matching what the slot returns; a bare nullptr has
    // a type of its own.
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

int DBGetVarByteLength(DBfile *dbfile, const char *name)
{
    return db_NamedSlotCall("DBGetVarByteLength", -1, dbfile, name, "variable name",
                            &DBfileOps::get_var_byte_length);
}

int DBInqMeshtype(DBfile *dbfile, const char *mesh)
{
    return db_NamedSlotCall("DBInqMeshtype", -1, dbfile, mesh, "mesh name",
                            &DBfileOps::inq_meshtype);
}

namespace {

// A public call on (file, name, ...) with tests of its own between the name
// test and the slot test: file check, directory switch, name test, `more`,
// slot check, slot call.  name_valid false tests presence only.
template <class Slot, class More, class... A>
int named_call(const char *fname, DBfile *dbfile, const char *name, bool name_valid, More more,
               Slot DBfileOps::*slot, A... args)
{
    return db_PublicCall(fname, -1, [&](DBCallFrame &frame) {
        // This must come first, since the later steps follow dbfile to its slots.
        if (!frame.file_ok(dbfile))
            return -1;
        const char *leaf = frame.switch_dir(dbfile, name);
        bool named = name_valid ? frame.name_ok(leaf, "variable name")
                                : frame.present(leaf, "variable name");
        // The tests stop at the first failure, so a bad argument ends the call before the slot is
        // examined, and an empty slot is caught before it is called.
        if (!named || !more(frame) || !frame.slot_ok(dbfile, dbfile->ops.*slot))
            return -1;
        // The slot gets leaf, the name left after the directory switch, not the name the caller
        // passed.
        return (dbfile->ops.*slot)(dbfile, leaf, args...);
    });
}

}  // namespace

int DBReadVar(DBfile *dbfile, const char *name, void *result)
{
    return named_call("DBReadVar", dbfile, name, true,
                      [&](DBCallFrame &f) { return f.arg_ok(result != nullptr, "result pointer"); },
                      &DBfileOps::read_var, result);
}

int DBReadVar1(DBfile *dbfile, const char *name, int offset, void *result)
{
    return named_call("DBReadVar1", dbfile, name, true,
                      [&](DBCallFrame &f) { return f.arg_ok(result != nullptr, "result pointer"); },
                      &DBfileOps::read_var1, offset, result);
}

int DBReadVarSlice(DBfile *dbfile, const char *name, const int *offset, const int *length,
                   const int *stride, int ndims, void *result)
{
    return named_call(
        "DBReadVarSlice", dbfile, name, true,
        [&](DBCallFrame &f) {
            // Tested in argument order and cut off at the first failure; ndims of 0 is refused as
            // well as a negative one.
            return f.arg_ok(offset != nullptr, "offset") && f.arg_ok(length != nullptr, "length") &&
                   f.arg_ok(stride != nullptr, "stride") && f.arg_ok(ndims > 0, "ndims") &&
                   f.arg_ok(result != nullptr, "result pointer");
        },
        &DBfileOps::read_var_slice, offset, length, stride, ndims, result);
}

int DBGetVarDims(DBfile *dbfile, const char *name, int maxdims, int *dims)
{
    // The false asks only that a name is present, so its form is not tested here as it is for the
    // read calls.
    return named_call(
        "DBGetVarDims", dbfile, name, false,
        [&](DBCallFrame &f) {
            return f.arg_ok(maxdims > 0, "max dims") &&
                   f.arg_ok(dims != nullptr, "dimension buffer pointer");
        },
        &DBfileOps::get_var_dims, maxdims, dims);
}

int DBInqMeshname(DBfile *dbfile, const char *var, char *meshname)
{
    return named_call("DBInqMeshname", dbfile, var, true,
                      [&](DBCallFrame &f) {
                          // No buffer size is passed on. The older-layout driver writes up to
                          // DB_PATH_MAX bytes, so the caller's buffer must have that much room.
                          return f.arg_ok(meshname != nullptr, "mesh name pointer");
                      },
                      &DBfileOps::inq_meshname, meshname);
}
