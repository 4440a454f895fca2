// Generic objects and plain arrays in and out of a file: reading, writing
// and rewriting an object, writing one component array, whole and sliced
// array writes, and reading an attribute.

#include "brek/brek_internal.h"

#include <cstdint>

namespace {

// The plain int product the zero-length tests look at.
int int_product(const int *values, int n)
{
    // Unsigned arithmetic makes an overflowing product wrap instead of being undefined behaviour.
    // One zero count makes the whole product 0, as {4, 0, 3} does, and that is the value the
    // callers refuse.
    uint32_t product = 1;
    for (int i = 0; i < n; i++)
        product *= static_cast<uint32_t>(values[i]);
    return static_cast<int>(product);
}

}  // namespace

DBobject *DBGetObject(DBfile *dbfile, const char *name)
{
    // The lambda spells out its return type because its bodies return both nullptr and a DBobject
    // pointer, from which the compiler could not deduce a single type.
    return db_PublicCall("DBGetObject", static_cast<DBobject *>(nullptr),
                         [&](DBCallFrame &frame) -> DBobject * {
        // Each failed check files its own report. At the TOP and NONE levels that report throws
        // db_Unwind, so the plain return is reached only at a level such as DB_REPORT_ALL, where
        // db_ReportError comes back.
        if (!frame.file_ok(dbfile) || !frame.arg_ok(name != nullptr, "object name"))
            return nullptr;
        // Differs from name_ok in one case: an empty name passes, since db_VariableNameValid finds
        // no bad character in it.
        if (!db_VariableNameValid(name)) {
            frame.report(DBE_INVALIDNAME, "object name");
            return nullptr;
        }
        if (!frame.slot_ok(dbfile, dbfile->ops.get_object))
            return nullptr;
        // No switch_dir here, so a name with a directory part reaches the driver whole.
        return dbfile->ops.get_object(dbfile, name);
    });
}

namespace {

// The member pointer picks the driver function, so the slot that is checked is also the one
// called. The name in fname is the one error reports carry.
int write_object(const char *fname, DBfile *dbfile, DBobject *obj,
                 int (*DBfileOps::*slot)(DBfile *, DBobject *, int), int flag)
{
    return db_PublicCall(fname, -1, [&](DBCallFrame &frame) {
        // The file test has to come first, because the slot expression dereferences dbfile as soon
        // as it is evaluated.
        if (!frame.file_ok(dbfile) || !frame.arg_ok(obj != nullptr, "object pointer") ||
            !frame.slot_ok(dbfile, dbfile->ops.*slot))
            return -1;
        return (dbfile->ops.*slot)(dbfile, obj, flag);
    });
}

}  // namespace

int DBWriteObject(DBfile *dbfile, DBobject *obj, int flag)
{
    // Any nonzero flag is folded to 2, so 1 and 7 reach the driver alike; the value 1 is what
    // DBChangeObject passes.
    return write_object("DBWriteObject", dbfile, obj, &DBfileOps::write_object, flag ? 2 : 0);
}

int DBChangeObject(DBfile *dbfile, DBobject *obj)
{
    return write_object("DBChangeObject", dbfile, obj, &DBfileOps::change_object, 1);
}

int DBWriteComponent(DBfile *dbfile, DBobject *obj, const char *comp, const char *prefix,
                     const char *datatype, const void *var, int nd, const int *count)
{
    return db_PublicCall("DBWriteComponent", -1, [&](DBCallFrame &frame) {
        // The order matters: nd and count are tested before int_product reads count[0..nd-1], and
        // an nd of 0 would otherwise give the empty product 1 and pass the zero test. The object
        // must also have room for one more entry: with maxcomps 5 and ncomponents 5 the driver is
        // not called.
        if (!frame.file_ok(dbfile) || !frame.arg_ok(obj != nullptr, "object pointer") ||
            !frame.name_ok(comp, "component name") || !frame.name_ok(prefix, "prefix") ||
            !frame.present(datatype, "data type") ||
            !frame.arg_ok(var != nullptr, "var pointer") || !frame.arg_ok(nd > 0, "nd") ||
            !frame.arg_ok(count != nullptr, "count") ||
            !frame.arg_ok(int_product(count, nd) != 0, "Zero-length write attempted") ||
            !frame.arg_ok(obj->ncomponents < obj->maxcomps, "ncomponents") ||
            !frame.slot_ok(dbfile, dbfile->ops.write_component))
            return -1;
        int result =
            dbfile->ops.write_component(dbfile, obj, comp, prefix, datatype, var, nd, count);
        // Done whatever the driver returned. DBNewToc keeps a table that is already loaded, so one
        // left here could go on listing the file as it was before the write.
        db_FreeToc(dbfile);
        return result;
    });
}

int DBWrite(DBfile *dbfile, const char *name, const void *var, const int *dims, int ndims,
            int datatype)
{
    return db_PublicCall("DBWrite", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        // In an outermost call on a file without pathok this may change the current directory and
        // return the last part of the name; otherwise the name comes back unchanged. The frame
        // changes back in leave() or unwound().
        const char *leaf = frame.switch_dir(dbfile, name);
        // A null name passes through switch_dir untouched and is refused here.
        if (!frame.name_ok(leaf, "variable name") || !frame.arg_ok(ndims > 0, "ndims") ||
            !frame.arg_ok(dims != nullptr, "dims") ||
            !frame.arg_ok(int_product(dims, ndims) != 0, "Zero length write attempted") ||
            !frame.slot_ok(dbfile, dbfile->ops.write))
            return -1;
        int result = dbfile->ops.write(dbfile, leaf, var, dims, ndims, datatype);
        db_FreeToc(dbfile);
        return result;
    });
}

int DBWriteSlice(DBfile *dbfile, const char *name, const void *values, int datatype,
                 const int *offset, const int *length, const int *stride, const int *dims,
                 int ndims)
{
    return db_PublicCall("DBWriteSlice", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        const char *leaf = frame.switch_dir(dbfile, name);
        // The range test on ndims guards the int_product call after it, which reads
        // length[0..ndims-1]. The product is taken over length, not dims, so a slice of {10, 0} is
        // refused however large the array is.
        if (!frame.name_ok(leaf, "variable name") ||
            !frame.arg_ok(values != nullptr, "values") ||
            !frame.arg_ok(offset != nullptr, "offset") ||
            !frame.arg_ok(length != nullptr, "length") ||
            !frame.arg_ok(stride != nullptr, "stride") || !frame.arg_ok(dims != nullptr, "dims") ||
            !frame.arg_ok(ndims >= 1 && ndims <= 3, "ndims") ||
            !frame.arg_ok(int_product(length, ndims) != 0, "Zero-length write attempted") ||
            !frame.slot_ok(dbfile, dbfile->ops.write_slice))
            return -1;
        int result = dbfile->ops.write_slice(dbfile, leaf, values, datatype, offset, length,
                                             stride, dims, ndims);
        db_FreeToc(dbfile);
        return result;
    });
}

int DBReadAtt(DBfile *dbfile, const char *var, const char *att, void *results)
{
    // No size is passed, so results must have room for the whole attribute. A read changes nothing
    // in the file, hence the table of contents is kept.
    return db_PublicCall("DBReadAtt", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        const char *leaf = frame.switch_dir(dbfile, var);
        if (!frame.name_ok(leaf, "variable name") || !frame.name_ok(att, "attribute name") ||
            !frame.arg_ok(results != nullptr, "results pointer") ||
            !frame.slot_ok(dbfile, dbfile->ops.read_att))
            return -1;
        return dbfile->ops.read_att(dbfile, leaf, att, results);
    });
}
