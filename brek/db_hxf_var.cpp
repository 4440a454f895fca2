// The HXF driver's plain variables (sizes, dimensions, types, whole and
// sliced reads), attributes, and single components of stored objects.

#include "brek/db_hxf.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Memory from calloc must go back through free, which the default deleter of unique_ptr would not
// do. With this deleter, db_hxf_GetVar drops its buffer on every early return.
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};

// The attribute value of var, an XC block owned by the file's attribute
// table; NULL after the report.
void *attribute(DBfile *dbfile, const char *var, const char *att, const char *fname)
{
    void *value = HX_get_attribute(db_hxf_file(dbfile), var, att);
    // A negative length counts as a failed call because both callers cast the length to size_t,
    // where -1 would become a huge byte count for memcpy.
    if (!value || XC_length(value) < 0) {
        db_ReportError("HX_get_attribute", DBE_CALLFAIL, fname);
        return nullptr;
    }
    return value;
}

// Copies the array and each text in it, so that the result outlives the source. A null entry stays
// null, and a failed allocation gives null with nothing left behind.
char **copy_texts(char *const *texts, int n)
{
    // The zeroed slots matter: if a later text can't be copied, db_FreeNames meets only finished
    // copies and nulls.
    char **copy = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
    if (!copy)
        return nullptr;
    for (int i = 0; i < n; i++) {
        if (texts[i] && !(copy[i] = save_string(texts[i]))) {
            db_FreeNames(copy, n);
            return nullptr;
        }
    }
    return copy;
}

}  // namespace

// Turns the result codes of hj_entry_info into error reports that name the call at fault. Callers
// test only for a result below zero.
int db_hxf_getvarinfo(HXFfile *file, const char *name, std::string &type, long *count,
                      long *size)
{
    static const char fname[] = "db_hxf_getvarinfo";
    switch (hj_entry_info(file, name, type, count, size)) {
    case 0: return 0;
    case -1: return db_ReportError("HJ_inquire_entry", DBE_CALLFAIL, fname);
    case -2: return db_ReportError("HX_inquire_host_type", DBE_CALLFAIL, fname);
    default: return db_ReportError("entry larger than its file", DBE_CALLFAIL, fname);
    }
}

// An absent entry is an answer here, not an error, so nothing is reported.
int db_hxf_InqVarExists(DBfile *dbfile, const char *name)
{
    return HJ_inquire_entry(db_hxf_file(dbfile), name) ? 1 : 0;
}

void *db_hxf_GetComponent(DBfile *dbfile, const char *obj, const char *comp)
{
    void *value = HJ_GetComponent(db_hxf_file(dbfile), obj, comp);
    if (!value)
        db_ReportError("HJ_GetComponent", DBE_CALLFAIL, "db_hxf_GetComponent");
    return value;
}

// Whatever HJ_GetComponentType returns is handed on as it is, with no report made here.
int db_hxf_GetComponentType(DBfile *dbfile, const char *obj, const char *comp)
{
    return HJ_GetComponentType(db_hxf_file(dbfile), obj, comp);
}

// The result is calloc memory that the caller has to free.
void *db_hxf_GetAtt(DBfile *dbfile, const char *var, const char *att)
{
    static const char fname[] = "db_hxf_GetAtt";
    void *value = attribute(dbfile, var, att, fname);
    if (!value)
        return nullptr;
    // The value stays the attribute table's; the caller gets a copy.
    size_t n = static_cast<size_t>(XC_length(value));
    // The extra zero byte ends a text attribute, and it keeps the request above zero bytes when
    // the attribute is empty, so null can only mean no memory.
    void *copy = calloc(n + 1, 1);
    if (!copy) {
        db_ReportError(nullptr, DBE_NOMEM, fname);
        return nullptr;
    }
    memcpy(copy, value, n);
    return copy;
}

// Copies exactly the attribute's bytes, so results must have room for all of them. Unlike
// db_hxf_GetAtt it adds no closing zero byte.
int db_hxf_ReadAtt(DBfile *dbfile, const char *var, const char *att, void *results)
{
    void *value = attribute(dbfile, var, att, "db_hxf_ReadAtt");
    if (!value)
        return -1;
    memcpy(results, value, static_cast<size_t>(XC_length(value)));
    return 0;
}

namespace {

// Whether the variable's data are plain bytes that a caller's buffer can
// take: no pointers of its own, which only the HXF library could release.
bool plain_variable(HXFfile *file, const char *name)
{
    std::string type;
    long count, size;
    return hj_value_info(file, name, type, &count, &size) == 0 && count >= 0;
}

}  // namespace

// The caller's buffer must hold the whole variable. The check for plain data comes before the
// read, so a variable with pointers of its own fails before anything is put into result.
int db_hxf_ReadVar(DBfile *dbfile, const char *name, void *result)
{
    HXFfile *file = db_hxf_file(dbfile);
    if (!plain_variable(file, name) || HJ_read(file, name, result) <= 0)
        return db_ReportError("HJ_read", DBE_CALLFAIL, "db_hxf_ReadVar");
    return 0;
}

// Turns each offset, length and stride into the start, last index and step that HJ_read_alt takes.
// The length is the span covered, not the number of values picked: offset 2, length 5, stride 2
// becomes 2, 6, 2, which picks the elements 2, 4 and 6.
int db_hxf_ReadVarSlice(DBfile *dbfile, const char *name, const int *offset, const int *length,
                        const int *stride, int ndims, void *result)
{
    static const char fname[] = "db_hxf_ReadVarSlice";
    HXFfile *file = db_hxf_file(dbfile);
    const syment *ep = HJ_inquire_entry(file, name);
    if (!ep || !plain_variable(file, name))
        return db_ReportError("HJ_read_alt", DBE_CALLFAIL, fname);
    // One triple for every dimension the entry has: the caller's first
    // ones, at most seven, and the whole range of any further dimension.
    int given = ndims < DB_HXF_SLICE_DIMS_MAX ? ndims : DB_HXF_SLICE_DIMS_MAX;
    std::vector<long> triples;
    int i = 0;
    // The entry's own dimensions drive the loop, so triples a caller gives beyond them are
    // ignored.
    for (const dimdes *d = ep->dimensions; d; d = d->next, i++) {
        if (i < given) {
            triples.push_back(offset[i]);
            // The cast comes before the addition so that a large offset plus length is summed as
            // long, not as int.
            triples.push_back(static_cast<long>(offset[i]) + length[i] - 1);
            triples.push_back(stride[i]);
        } else {
            triples.push_back(d->index_min);
            triples.push_back(d->index_max);
            triples.push_back(1);
        }
    }
    // An entry without dimensions leaves no triples, and a null pointer is passed for them.
    if (HJ_read_alt(file, name, result, triples.empty() ? nullptr : triples.data()) <= 0)
        return db_ReportError("HJ_read_alt", DBE_CALLFAIL, fname);
    return 0;
}

// Either output may be null if the caller does not want it. On failure the result is 0 and both
// outputs are null; otherwise it is the number of components, and the caller owns the copied
// arrays.
int db_hxf_GetComponentNames(DBfile *dbfile, const char *obj, char ***comp_names,
                             char ***comp_values)
{
    if (comp_names)
        *comp_names = nullptr;
    if (comp_values)
        *comp_values = nullptr;
    Group *g = nullptr;
    if (!HJ_read_group(db_hxf_file(dbfile), obj, &g))
        return 0;
    int n = g->ncomponents;
    char **names = comp_names ? copy_texts(g->comp_names, n) : nullptr;
    char **values = comp_values ? copy_texts(g->hxf_names, n) : nullptr;
    // The copies must be made before this call, since the texts belong to the group.
    HJ_rel_group(g);
    // One array may have been copied while the other failed. Both are dropped, so the caller never
    // gets half a result.
    if ((comp_names && !names) || (comp_values && !values)) {
        db_FreeNames(names, names ? n : 0);
        db_FreeNames(values, values ? n : 0);
        return 0;
    }
    if (comp_names)
        *comp_names = names;
    if (comp_values)
        *comp_values = values;
    return n;
}

// Sizes the buffer first, then reads into it. A variable of zero bytes is reported as not found,
// just like a missing one. The caller frees the result with free.
void *db_hxf_GetVar(DBfile *dbfile, const char *name)
{
    static const char fname[] = "db_hxf_GetVar";
    int n = DBGetVarByteLength(dbfile, name);
    if (n <= 0) {
        db_ReportError(db_DetailOf(name), DBE_NOTFOUND, fname);
        return nullptr;
    }
    // One zero byte more, so that a text variable reads as a text.
    std::unique_ptr<void, FreeDeleter> data(calloc(static_cast<size_t>(n) + 1, 1));
    if (!data) {
        db_ReportError(nullptr, DBE_NOMEM, fname);
        return nullptr;
    }
    if (DBReadVar(dbfile, name, data.get()) < 0) {
        db_ReportError("DBReadVar", DBE_CALLFAIL, fname);
        return nullptr;
    }
    return data.release();
}

namespace {

// count and element size of a variable, within what an int result holds.
bool var_size(DBfile *dbfile, const char *name, long *count, long *size, const char *fname)
{
    std::string type;
    if (db_hxf_getvarinfo(db_hxf_file(dbfile), name, type, count, size) < 0)
        return false;
    // Dividing avoids an overflow in the test itself. With 8-byte elements the limit is 2147483647
    // / 8 = 268435455 elements; one more would make 2147483648 bytes. An element size of zero or
    // less divides by 1 instead.
    if (*count > INT_MAX / (*size > 0 ? *size : 1)) {
        db_ReportError("variable too large", DBE_INTERNAL, fname);
        return false;
    }
    return true;
}

}  // namespace

int db_hxf_GetVarByteLength(DBfile *dbfile, const char *name)
{
    long count, size;
    if (!var_size(dbfile, name, &count, &size, "db_hxf_GetVarByteLength"))
        return -1;
    // The product fits an int because var_size has already refused larger variables.
    return static_cast<int>(count * size);
}

// Shares the byte limit of db_hxf_GetVarByteLength: 268435456 doubles give -1 here too, though
// that count alone would fit an int.
int db_hxf_GetVarLength(DBfile *dbfile, const char *name)
{
    long count, size;
    if (!var_size(dbfile, name, &count, &size, "db_hxf_GetVarLength"))
        return -1;
    return static_cast<int>(count);
}

// Returns how many sizes were put into dims, which is at most maxdims and not necessarily the
// entry's full number of dimensions. An entry without dimensions gives 0.
int db_hxf_GetVarDims(DBfile *dbfile, const char *name, int maxdims, int *dims)
{
    const syment *ep = HJ_inquire_entry(db_hxf_file(dbfile), name);
    if (!ep)
        return db_ReportError("HJ_inquire_entry", DBE_CALLFAIL, "db_hxf_GetVarDims");
    int n = 0;
    for (const dimdes *d = ep->dimensions; d && n < maxdims; d = d->next)
        dims[n++] = d->number > INT_MAX ? INT_MAX : static_cast<int>(d->number);
    return n;
}

// A missing entry is not reported here; db_GetDatatypeID gets a null type and its answer is
// returned.
int db_hxf_GetVarType(DBfile *dbfile, const char *name)
{
    const syment *ep = HJ_inquire_entry(db_hxf_file(dbfile), name);
    return db_GetDatatypeID(ep ? ep->type : nullptr);
}

// A variable without a "meshid" component gives -1 with no report made here. meshname may be null
// when only the presence of the component matters.
int db_hxf_InqMeshname(DBfile *dbfile, const char *var, char *meshname)
{
    void *value = nullptr;
    long stored = 0;
    db_hxf_Quietly([&] { value = HJ_GetComponentSized(db_hxf_file(dbfile), var, "meshid", &stored); });
    if (!value)
        return -1;
    if (meshname) {
        // The name is what was stored, up to its first zero byte; the
        // caller's buffer holds DB_PATH_MAX characters.
        const char *text = static_cast<const char *>(value);
        // The stored length bounds the scan because the value need not end in a zero byte. A
        // negative length becomes 0 and yields an empty name, and DB_PATH_MAX - 1 keeps one place
        // for the closing zero.
        size_t room = static_cast<size_t>(std::min<long>(std::max(stored, 0L), DB_PATH_MAX - 1));
        size_t n = strnlen(text, room);
        memcpy(meshname, text, n);
        meshname[n] = '\0';
    }
    free(value);
    return 0;
}

// An object whose type reads as an empty text is treated as a failed read, so DBGetObjtypeTag is
// only asked about a real type name.
int db_hxf_InqMeshtype(DBfile *dbfile, const char *mesh)
{
    std::string type;
    if (!db_hxf_read_objtype(db_hxf_file(dbfile), mesh, type) || type.empty())
        return db_ReportError("HJ_read", DBE_CALLFAIL, "db_hxf_InqMeshtype");
    return DBGetObjtypeTag(type.c_str());
}
