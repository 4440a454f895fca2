// Data type ids and object type ids: their names, machine sizes, and the
// index strides of an array's dimensions.

#include "brek/brek_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

struct DatatypeInfo {
    int id;
    const char *name;
    // Taken with sizeof, so it is the size on the machine the library is built for.
    int size;
};

// In the order db_GetDatatypeID tests the prefixes.
const DatatypeInfo datatypes[] = {
    {DB_INTEGER, "integer", sizeof(int)},
    {DB_SHORT, "short", sizeof(short)},
    {DB_LONG, "long", sizeof(long)},
    {DB_FLOAT, "float", sizeof(float)},
    {DB_DOUBLE, "double", sizeof(double)},
    {DB_CHAR, "char", sizeof(char)},
};
// datatype_info indexes the table by id - DB_INTEGER, so a gap or a surplus row would shift the
// lookup. This checks the number of rows, not their order, which must follow the ids.
static_assert(sizeof(datatypes) / sizeof(datatypes[0]) == DB_CHAR - DB_INTEGER + 1,
              "one entry per data type id");

const DatatypeInfo *datatype_info(int id)
{
    if (id < DB_INTEGER || id > DB_CHAR)
        return nullptr;
    // The range test above keeps the index within the table.
    return &datatypes[id - DB_INTEGER];
}

// Used by two tables: one may list several names for an id, as "multimesh" and "multiblockmesh"
// for DB_MULTIMESH, while the other gives each id a single name. A tag turned into an id and back
// can thus come out as a different name.
struct ObjtypeName {
    const char *name;
    int id;
};

// Accepted names, in the order they are compared.
const ObjtypeName objtype_tags[] = {
    {"multiblockmesh", DB_MULTIMESH},
    {"multimesh", DB_MULTIMESH},
    {"multiblockvar", DB_MULTIVAR},
    {"multivar", DB_MULTIVAR},
    {"multiblockmat", DB_MULTIMAT},
    {"multimat", DB_MULTIMAT},
    {"multimatspecies", DB_MULTIMATSPECIES},
    {"quadmesh-rect", DB_COLLINEAR},
    {"quadmesh-curv", DB_NONCOLLINEAR},
    {"quadmesh", DB_QUADMESH},
    {"quadvar", DB_QUADVAR},
    {"ucdmesh", DB_UCDMESH},
    {"ucdvar", DB_UCDVAR},
    {"pointmesh", DB_POINTMESH},
    {"pointvar", DB_POINTVAR},
    {"curve", DB_CURVE},
    {"material", DB_MATERIAL},
    {"matspecies", DB_MATSPECIES},
    {"compoundarray", DB_COMPOUNDARRAY},
    {"facelist", DB_FACELIST},
    {"zonelist", DB_ZONELIST},
    {"edgelist", DB_EDGELIST},
};

// The name each id is given.
const ObjtypeName objtype_names[] = {
    {"quadmesh-rect", DB_COLLINEAR},
    {"quadmesh-curv", DB_NONCOLLINEAR},
    {"quadmesh", DB_QUADMESH},
    {"quadvar", DB_QUADVAR},
    {"ucdmesh", DB_UCDMESH},
    {"ucdvar", DB_UCDVAR},
    {"multiblockmesh", DB_MULTIMESH},
    {"multiblockvar", DB_MULTIVAR},
    {"multiblockmat", DB_MULTIMAT},
    {"multimatspecies", DB_MULTIMATSPECIES},
    {"material", DB_MATERIAL},
    {"matspecies", DB_MATSPECIES},
    {"facelist", DB_FACELIST},
    {"zonelist", DB_ZONELIST},
    {"edgelist", DB_EDGELIST},
    {"curve", DB_CURVE},
    {"pointmesh", DB_POINTMESH},
    {"pointvar", DB_POINTVAR},
    {"compoundarray", DB_COMPOUNDARRAY},
};

}  // namespace

char *db_GetDatatypeString(int datatype)
{
    const DatatypeInfo *info = datatype_info(datatype);
    if (!info) {
        db_ReportError("type", DBE_BADARGS, "db_GetDatatypeString");
        return nullptr;
    }
    // Exactly fits the longest name, "integer", with its terminator; a longer entry in the table
    // needs a larger block. The caller frees the copy.
    char *s = static_cast<char *>(malloc(8));
    if (!s) {
        db_ReportError(nullptr, DBE_NOMEM, "db_GetDatatypeString");
        return nullptr;
    }
    strcpy(s, info->name);
    return s;
}

int db_GetDatatypeID(const char *name)
{
    if (name) {
        // Matches prefixes, so "double precision" gives DB_DOUBLE, while "int" matches nothing
        // because the whole of "integer" must be there.
        for (const DatatypeInfo &info : datatypes)
            if (strncmp(name, info.name, strlen(info.name)) == 0)
                return info.id;
    }
    return db_ReportError("dataname", DBE_BADARGS, "db_GetDatatypeID");
}

// Gives 0 for an unknown id without a report; db_GetMachDataSize is the form that reports it.
int db_DatatypeSize(int datatype)
{
    const DatatypeInfo *info = datatype_info(datatype);
    return info ? info->size : 0;
}

int db_GetMachDataSize(int datatype)
{
    int size = db_DatatypeSize(datatype);
    if (size == 0)
        return db_ReportError("datatype", DBE_BADARGS, "db_GetMachDataSize");
    return size;
}

int DBGetObjtypeTag(const char *type_name)
{
    // Only a null or empty name is an error; a name that is simply not in the table gives
    // DB_UNKNOWN_OBJECT without a report.
    if (!type_name || !type_name[0])
        return db_ReportError("type name", DBE_BADARGS, "DBGetObjtypeTag");
    for (const ObjtypeName &t : objtype_tags)
        if (strcmp(type_name, t.name) == 0)
            return t.id;
    return DB_UNKNOWN_OBJECT;
}

const char *DBGetObjtypeName(int type)
{
    if (type == DB_UNKNOWN_OBJECT)
        return "unknown";
    for (const ObjtypeName &t : objtype_names)
        if (t.id == type)
            return t.name;
    // An id missing from the table is reported, yet the caller still gets a printable string and
    // never null.
    db_ReportError("type-number", DBE_BADARGS, "DBGetObjtypeName");
    return "unknown";
}

void db_SetStrides(int *strides, const int *dims, int ndims, int major_order)
{
    // Leaves strides untouched, and keeps strides[ndims - 1] below from indexing before the array.
    if (ndims <= 0)
        return;
    // With dims 4, 3, 2, order 0 gives strides 1, 4, 12, the first index varying fastest; other
    // orders give 6, 2, 1, the last one fastest.
    if (major_order == 0) {
        strides[0] = 1;
        for (int i = 1; i < ndims; i++)
            strides[i] = strides[i - 1] * dims[i - 1];
    } else {
        strides[ndims - 1] = 1;
        for (int i = ndims - 2; i >= 0; i--)
            strides[i] = strides[i + 1] * dims[i + 1];
    }
}

void db_SetQuadmeshStrides(DBquadmesh *qm)
{
    // The record holds three dimensions at most.
    int ndims = qm->ndims > 3 ? 3 : qm->ndims;
    // Reads dims and major_order from the record, so both must be set before this call.
    db_SetStrides(qm->stride, qm->dims, ndims, qm->major_order);
}
