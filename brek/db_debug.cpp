// Driver 6: a "file" that is a text stream on which the few operations it
// serves print what they are given.

#include "brek/db_drivers.h"

#include <cstdlib>
#include <cstring>

namespace {

// The stream that db_debug_create stored in driver_data. db_debug_Close sets that field to NULL,
// so this must not be used on a DBfile after its close.
FILE *stream_of(DBfile *dbfile)
{
    return static_cast<FILE *>(dbfile->driver_data);
}

// Tells the process's own streams from those opened by db_debug_create. Only the latter may be
// closed by this driver.
bool is_standard(FILE *stream)
{
    return stream == stdout || stream == stderr;
}

int db_debug_Close(DBfile *dbfile)
{
    FILE *stream = stream_of(dbfile);
    fprintf(stream, "Closed.\n");
    // Standard output and error outlive the DBfile, so they are only flushed. Closing them would
    // end output for the rest of the program.
    if (is_standard(stream))
        fflush(stream);
    else
        fclose(stream);
    dbfile->driver_data = nullptr;
    return db_FreeFile(dbfile);
}

int db_debug_Filters(DBfile *, FILE *stream)
{
    fprintf(stream, "Debug Device Driver\n");
    return 0;
}

// The trace keeps no objects that could be read back, so a read is reported as not implemented and
// gives NULL.
DBcompoundarray *db_debug_GetCompoundarray(DBfile *, const char *)
{
    db_ReportError("Debug device driver", DBE_NOTIMP, "db_debug_GetCompoundarray");
    return nullptr;
}

// The text name of a data type id; "unknown" for any other number.
const char *datatype_name(int datatype)
{
    // Indexed by datatype - DB_INTEGER, so the order must follow the ids: DB_INTEGER gives index
    // 0, "integer". A new id needs its name at the matching place and the range test below
    // widened.
    static const char *const names[] = {"integer", "short", "long", "float", "double", "char"};
    if (datatype < DB_INTEGER || datatype > DB_CHAR)
        return "unknown";
    return names[datatype - DB_INTEGER];
}

// Prints the name, the two counts and the type. The element names, their lengths, the values and
// the options are left unnamed because they are not printed.
int db_debug_PutCompoundarray(DBfile *dbfile, const char *name, const char *const *,
                              const int *, int nelems, const void *, int nvalues, int datatype,
                              DBoptlist *)
{
    FILE *stream = stream_of(dbfile);
    fprintf(stream, "DBPutCompoundarray:\n");
    // Passing NULL to %s is undefined, so a missing name prints as empty.
    fprintf(stream, "  name ........................ %s\n", name ? name : "");
    fprintf(stream, "  number of simple arrays ..... %d\n", nelems);
    fprintf(stream, "  number of values ............ %d\n", nvalues);
    fprintf(stream, "  data type ................... %s\n", datatype_name(datatype));
    return 0;
}

}  // namespace

DBfile *db_debug_open(const char *, int)
{
    db_ReportError("Use DBCreate() instead", DBE_NOTIMP, "db_debug_open");
    return nullptr;
}

DBfile *db_debug_create(const char *name, int, int, const char *info)
{
    static const char fname[] = "db_debug_create";
    DBfile *dbfile = static_cast<DBfile *>(calloc(1, sizeof(DBfile)));
    if (!dbfile) {
        db_ReportError(db_DetailOf(name), DBE_NOMEM, fname);
        return nullptr;
    }
    // The names "stdout" and "stderr" select the process's streams. Any other name is a path, and
    // mode "w" empties a file that is already there.
    FILE *stream = strcmp(name, "stdout") == 0   ? stdout
                   : strcmp(name, "stderr") == 0 ? stderr
                                                 : fopen(name, "w");
    dbfile->name = save_string(name);
    // The stream and the name copy are checked together so that one path undoes both. A stream
    // that did not open gives DBE_NOFILE, a failed copy DBE_NOMEM.
    if (!stream || !dbfile->name) {
        if (stream && !is_standard(stream))
            fclose(stream);
        db_FreeFile(dbfile);
        db_ReportError(db_DetailOf(name), stream ? DBE_NOMEM : DBE_NOFILE, fname);
        return nullptr;
    }
    if (info)
        fprintf(stream, "Opened %s: %s\n", name, info);
    else
        fprintf(stream, "Opened %s\n", name);
    dbfile->type = DB_DEBUG;
    dbfile->pathok = 0;
    dbfile->driver_data = stream;
    // Only these four operations are served; the record came from calloc, so its other slots stay
    // NULL.
    dbfile->ops.close = db_debug_Close;
    dbfile->ops.describe = db_debug_Filters;
    dbfile->ops.get_compoundarray = db_debug_GetCompoundarray;
    dbfile->ops.put_compoundarray = db_debug_PutCompoundarray;
    return dbfile;
}
