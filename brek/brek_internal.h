/*
 * brek_internal.h -- what the parts of the Brek library share among
 * themselves and with its drivers and filters: the reporter, the public call
 * frame, file ids, the filter table, directory switching, the table of
 * contents, the listing, type sizes and strides, extents.
 *
 * Unwinding.  db_ReportError at level DB_REPORT_TOP or DB_REPORT_NONE throws
 * a library-private exception while a public call is under way; only the
 * outermost public call (the one that pushed the catch point, see
 * db_PublicCall) catches it and returns its failure value.  Code that may
 * report must therefore hold its scratch memory by RAII.  Driver operations
 * are only ever called from inside a public call; no exception leaves the
 * library.
 */
#ifndef BREK_BREK_INTERNAL_H
#define BREK_BREK_INTERNAL_H

#include "brek/brek.h"

#include <exception>
#include <string>
#include <new>

/* ---------------------------------------------------------------------- */
/* Reporting                                                               */
/* ---------------------------------------------------------------------- */

enum {
    DB_FUNCNAME_MAX = 63,  /* stored function name, characters */
    DB_DETAIL_MAX = 255    /* stored detail, characters */
};

/* The one reporter.  detail NULL: no detail; "": the previous detail; else
 * the detail.  Returns -1 when it returns at all. */
int db_ReportError(const char *detail, int errorno, const char *funcname);
/* Reports, with error DBE_CALLFAIL, that an object's contents are not what
 * it claims; the detail is also what DBErrorFault gives after the call. */
int db_ReportFault(const char *detail, const char *funcname);
/* A text as a detail of its own: NULL (no detail) for an empty text, which
 * the reporter would otherwise take as "the previous detail". */
inline const char *db_DetailOf(const char *text)
{
    return text && text[0] ? text : nullptr;
}
const char *db_ErrorMessage(int errorno);
/* 1 when the name (the part after the first ':') holds only letters, digits,
 * '_', '/' and "../"; else 0, with a note on stderr unless the level is
 * DB_REPORT_NONE. */
int db_VariableNameValid(const char *name);
int db_ErrorLevel(void);

/* The unwinding exception; only the call frame catches it. */
struct db_Unwind {};

/* Catch points under way (0 between public calls). */
int db_CatchDepth(void);
void db_PushCatchPoint(void);
void db_PopCatchPoint(void);

/* Runs f with a catch point of its own pushed, even inside another public
 * call: an error inside f that unwinds lands here.  Returns false when f was
 * unwound.  Used by DBInqFile and the driver probe around trial opens. */
template <class F>
bool db_WithCatchPoint(F &&f);

/* ---------------------------------------------------------------------- */
/* The public call frame                                                   */
/* ---------------------------------------------------------------------- */

struct db_SavedDir;

/* State of one public call: its name, whether it pushed the catch point
 * (it is the outermost public call), and the directory it switched from. */
class DBCallFrame {
public:
    explicit DBCallFrame(const char *name);
    ~DBCallFrame();
    DBCallFrame(const DBCallFrame &) = delete;
    DBCallFrame &operator=(const DBCallFrame &) = delete;

    const char *name() const { return name_; }
    bool outermost() const { return pushed_; }

    /* Reports under this call's name; -1 when the reporter returns. */
    int report(int errorno, const char *detail);

    /* The common argument checks; each reports and gives false on failure. */
    bool file_ok(const DBfile *dbfile);                 /* NULL: DBE_NOFILE, no detail */
    bool present(const char *name, const char *detail); /* NULL or "": DBE_BADARGS */
    bool name_ok(const char *name, const char *detail); /* present, then DBE_INVALIDNAME */
    bool arg_ok(bool ok, const char *detail);           /* DBE_BADARGS with the detail */
    template <class Slot>
    bool slot_ok(const DBfile *dbfile, Slot slot) { return filled(dbfile, slot != nullptr); }

    /* For calls taking an object name: when outermost, the name is present
     * and the file's pathok is 0, change into the directory part of a
     * slashed name and return the last part; otherwise return the name.  A
     * failed switch unwinds to this call whatever the level. */
    const char *switch_dir(DBfile *dbfile, const char *name);

    /* Normal end: restore the directory and pop the catch point. */
    void leave();
    /* End by unwinding: restore the directory, empty the catch points and
     * report errorno with the detail under this call's name. */
    void unwound(int errorno, const char *detail);

private:
    bool filled(const DBfile *dbfile, bool filled);     /* DBE_NOTIMP, the file's name */
    void restore_dir();
    const char *name_;
    bool pushed_ = false;
    DBfile *dir_file_ = nullptr;
    db_SavedDir *saved_ = nullptr;
};

/* Runs body(frame) as the public function `name`: trace line, catch point
 * when outermost, failure value `fail` when an error unwinds to it.
 * Exhausted memory is reported as DBE_NOMEM by the outermost call, any
 * other C++ exception as DBE_INTERNAL: nothing leaves the library. */
template <class R, class Body>
R db_PublicCall(const char *name, R fail, Body &&body)
{
    DBCallFrame frame(name);
    try {
        R result = body(frame);
        frame.leave();
        return result;
    } catch (const db_Unwind &) {
        if (!frame.outermost())
            throw;
        frame.unwound(db_LastError(), "");
    } catch (const std::bad_alloc &) {
        if (!frame.outermost())
            throw;
        frame.unwound(DBE_NOMEM, nullptr);
    } catch (const std::exception &) {
        if (!frame.outermost())
            throw;
        frame.unwound(DBE_INTERNAL, nullptr);
    }
    return fail;
}

/* Inside the frame of a public call on (file, object name, ...) that hands
 * its arguments to one slot: file check, directory switch, name check, slot
 * check, slot call. */
template <class R, class Slot, class... A>
R db_CallNamedSlot(DBCallFrame &frame, R fail, DBfile *dbfile, const char *name,
                   const char *detail, Slot DBfileOps::*slot, A... args)
{
    if (!frame.file_ok(dbfile))
        return fail;
    const char *leaf = frame.switch_dir(dbfile, name);
    if (!frame.name_ok(leaf, detail) || !frame.slot_ok(dbfile, dbfile->ops.*slot))
        return fail;
    return (dbfile->ops.*slot)(dbfile, leaf, args...);
}

/* The whole public call of that kind. */
template <class R, class Slot, class... A>
R db_NamedSlotCall(const char *fname, R fail, DBfile *dbfile, const char *name,
                   const char *detail, Slot DBfileOps::*slot, A... args)
{
    return db_PublicCall(fname, fail, [&](DBCallFrame &frame) -> R {
        return db_CallNamedSlot(frame, fail, dbfile, name, detail, slot, args...);
    });
}

/* ---------------------------------------------------------------------- */
/* Open files, file ids, table of contents, directory switch               */
/* ---------------------------------------------------------------------- */

extern unsigned char db_FileIdTable[DB_MAX_FILES];

int db_FreeFile(DBfile *dbfile);
/* Frees the first n texts of names (absent ones skipped), then the array. */
void db_FreeNames(char **names, int n);
DBtoc *db_AllocToc(void);
int db_FreeToc(DBfile *dbfile);
/* A free file id (searched in rotation), or -1 when all are held. */
int db_NextFileId(int mark);
/* Gives a file id back (ids outside 0..255 are ignored). */
void db_ReleaseFileId(int fileid);

/* Value arrays of records are released through db_ReleaseValues, which
 * keeps large blocks for the next reads (brek/value_memory.h). */
#include "brek/value_memory.h"

/* The current directory of the file, of any length: the HXF driver's
 * directly, another driver's through its get_dir slot.  0, or -1 after the
 * slot's report. */
int db_CurrentDir(DBfile *dbfile, std::string &path);

/* Saved directory of a switch; NULL on failure (reported). */
db_SavedDir *context_switch(DBfile *dbfile, const char *name, const char **leaf);
/* Changes back and releases the record. */
int context_restore(DBfile *dbfile, db_SavedDir *saved);
/* Releases the record without changing directory. */
void db_DropSavedDir(db_SavedDir *saved);

/* ---------------------------------------------------------------------- */
/* Filters                                                                 */
/* ---------------------------------------------------------------------- */

struct db_Filter {
    char *name;          /* NULL for a free entry */
    DBFilterFunc init;
    DBFilterFunc open;
};
extern db_Filter db_FilterTable[DB_MAX_FILTERS];

/* Installs the filters the file's "_filters" variable names. */
int db_filter_install(DBfile *dbfile);
/* What DBOpen and DBCreate do with a new file: call every registered init,
 * then db_filter_install.  When an error unwinds through it, the file is
 * closed and its id given back before the unwinding goes on. */
int db_AttachFilters(DBfile *dbfile);
/* Closes a file that will not be handed out: gives its id back, then calls
 * its close slot (or releases the record); reports are swallowed. */
void db_DiscardFile(DBfile *dbfile);

/* ---------------------------------------------------------------------- */
/* Listing                                                                 */
/* ---------------------------------------------------------------------- */

/* Lists (collect 0) or collects into names/count (collect 1) the chosen
 * categories of the directories named in args. */
int db_hxf_ListDir2(DBfile *dbfile, char **args, int nargs, int collect, char **names,
                    int *count);
/* Sorted names in columns; 0, or -1. */
int _DBstrprint(FILE *out, const char *const *strs, int count, int order, int margin,
                int gap, int line_width);

/* ---------------------------------------------------------------------- */
/* Types, strides, extents                                                 */
/* ---------------------------------------------------------------------- */

char *db_GetDatatypeString(int datatype);
int db_GetDatatypeID(const char *name);
int db_GetMachDataSize(int datatype);
/* The host size of a data type, 0 for an unknown one; reports nothing. */
int db_DatatypeSize(int datatype);
void db_SetStrides(int *strides, const int *dims, int ndims, int major_order);
void db_SetQuadmeshStrides(DBquadmesh *qm);

int _DBarrminmax(const float *arr, int len, float *min, float *max);
int _DBiarrminmax(const int *arr, int len, int *min, int *max);
int _DBdarrminmax(const double *arr, int len, double *min, double *max);
/* Extents as floats (DB_FLOAT) or doubles (DB_DOUBLE), three of each. */
int _DBQMCalcExtents(const void *const *coords, int datatype, const int *min_index,
                     const int *max_index, const int *dims, int ndims, int coordtype,
                     void *min_extents, void *max_extents);
int db_CalcCoordExtents(const void *const *coords, int datatype, int ndims, int count,
                        void *min_extents, void *max_extents);
/* The product of n counts; -1 when one is negative or the product exceeds
 * an int. */
long db_CountProduct(const int *counts, int n);

/* ---------------------------------------------------------------------- */

template <class F>
bool db_WithCatchPoint(F &&f)
{
    db_PushCatchPoint();
    try {
        f();
    } catch (const db_Unwind &) {
        db_PopCatchPoint();
        return false;
    } catch (...) {
        db_PopCatchPoint();
        throw;
    }
    db_PopCatchPoint();
    return true;
}

#endif /* BREK_BREK_INTERNAL_H */
