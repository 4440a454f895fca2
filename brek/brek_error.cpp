// Brek errors: the reporter, the reporting levels, the name check and the
// public call frame with its catch points.

#include "brek/brek_internal.h"
#include "common/user_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int DBApiTraceFd = 0;

namespace {

const char *const error_messages[DBE_NERRORS] = {
    "No error",
    "Bad file format type",
    "Not implemented",
    "File not found or invalid permissions",
    "<<Reserved>>",
    "Internal error",
    "Not enough memory",
    "Invalid argument",
    "Low-level function call failed",
    "Object not found",
    "Stelk database state error",
    "Too many server connections",
    "Protocol error",
    "Not a directory",
    "Too many open files",
    "Requested filter(s) not found",
    "Too many filters registered",
    "File already exists",
    "Specified file is actually a directory",
    "File lacks read permission",
    "System level error occured",
    "File lacks write permission",
    "Invalid variable name - only alphanumeric and `_'",
};

// Process-wide error state.
struct ErrorState {
    int last_errno = 0;
    char last_func[DB_FUNCNAME_MAX + 1] = "";
    char last_detail[DB_DETAIL_MAX + 1] = "";
    int level = DB_REPORT_TOP;
    DBErrFunc callback = nullptr;
    int suspend_count = 0;
    int saved_level = DB_REPORT_TOP;
    int catch_depth = 0;  // catch points pushed and not yet popped
    unsigned long refused_at_entry = 0;  // db_RefusedRequests when the outermost call began
    bool fault = false;          // the stored detail tells an object's fault
    bool fault_pending = false;  // the report under way is such a fault
} err;

void copy_cut(char *dst, const char *src, size_t max)
{
    size_t n = strnlen(src, max);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// "Error %d" for numbers outside the table, in the caller's buffer.
const char *message_of(int errorno, char *buf, size_t size)
{
    if (errorno >= 0 && errorno < DBE_NERRORS)
        return error_messages[errorno];
    snprintf(buf, size, "Error %d", errorno);
    return buf;
}

// Written as a terminal may be given it, taking no memory.
void put_shown(const char *text)
{
    user_text_put(stderr, text, strlen(text));
}

void print_report()
{
    const char *detail = err.last_detail[0] ? err.last_detail : nullptr;
    if (err.callback) {
        err.callback(detail);
        return;
    }
    char buf[32];
    // A detail often names an object of a file: shown as a terminal may be
    // given it, so that a name can neither drive the terminal nor start a
    // line of its own.
    if (err.last_func[0]) {
        put_shown(err.last_func);
        fputs(": ", stderr);
    }
    fprintf(stderr, "%s", message_of(err.last_errno, buf, sizeof buf));
    if (detail) {
        fputs(": ", stderr);
        put_shown(detail);
    }
    fputc('\n', stderr);
}

}  // namespace

int db_ReportError(const char *detail, int errorno, const char *funcname)
{
    // Whatever failed after a request of the call found no memory failed
    // for want of it.
    if (err.catch_depth > 0 && errorno != DBE_NOERROR && db_RefusedRequests() != err.refused_at_entry)
        errorno = DBE_NOMEM;
    err.last_errno = errorno;
    copy_cut(err.last_func, funcname ? funcname : "", DB_FUNCNAME_MAX);
    if (!detail)
        err.last_detail[0] = '\0';
    else if (detail[0])
        copy_cut(err.last_detail, detail, DB_DETAIL_MAX);
    // The outermost call's report, which keeps the detail, keeps what it is.
    if (!detail || detail[0])
        err.fault = err.fault_pending;
    err.fault_pending = false;

    switch (err.level) {
    case DB_REPORT_TOP:
        if (err.catch_depth > 0)
            throw db_Unwind{};
        print_report();
        return -1;
    case DB_REPORT_NONE:
        if (err.catch_depth > 0)
            throw db_Unwind{};
        return -1;
    case DB_REPORT_ALL:
        print_report();
        return -1;
    default:
        print_report();
        fflush(stdout);
        fputs("BREK Aborting...\n", stderr);
        fflush(stderr);
        abort();
    }
}

int db_ReportFault(const char *detail, const char *funcname)
{
    err.fault_pending = detail && detail[0];
    return db_ReportError(detail, DBE_CALLFAIL, funcname);
}

const char *db_ErrorMessage(int errorno)
{
    static char buf[32];
    return message_of(errorno, buf, sizeof buf);
}

const char *DBErrorText(void)
{
    static char buf[32];
    return message_of(err.last_errno, buf, sizeof buf);
}

const char *DBErrorFunc(void)
{
    return err.last_func;
}

const char *DBErrorFault(void)
{
    return err.fault ? err.last_detail : "";
}

int db_ErrorLevel(void)
{
    return err.level;
}

int db_LastError(void)
{
    return err.last_errno;
}

void DBSetErrorLevel(int level, DBErrFunc callback)
{
    if (level == DB_REPORT_SUSPEND) {
        if (err.suspend_count++ == 0)
            err.saved_level = err.level;
        err.level = DB_REPORT_NONE;
    } else if (level == DB_REPORT_RESUME) {
        if (err.suspend_count > 0 && --err.suspend_count == 0)
            err.level = err.saved_level;
    } else {
        err.level = level;
        err.callback = callback;
    }
}

int db_VariableNameValid(const char *name)
{
    const char *colon = strchr(name, ':');
    const char *p = colon ? colon + 1 : name;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isalnum(c) || c == '_' || c == '/') {
            ++p;
        } else if (strncmp(p, "../", 3) == 0) {
            p += 3;
        } else {
            if (err.level != DB_REPORT_NONE) {
                fputc('"', stderr);
                put_shown(name);
                fputs("\" is an invalid name.  Brek variable\n"
                      "names may contain only alphanumeric characters\n"
                      "or the _ character.\n",
                      stderr);
            }
            return 0;
        }
    }
    return 1;
}

int db_CatchDepth(void)
{
    return err.catch_depth;
}

void db_PushCatchPoint(void)
{
    ++err.catch_depth;
}

void db_PopCatchPoint(void)
{
    if (err.catch_depth > 0)
        --err.catch_depth;
}

// ---------------------------------------------------------------------------
// The public call frame

DBCallFrame::DBCallFrame(const char *name) : name_(name)
{
    if (DBApiTraceFd > 0) {
        if (write(DBApiTraceFd, name, strlen(name)) < 0 || write(DBApiTraceFd, "\n", 1) < 0) {
            // The trace is best effort.
        }
    }
    if (err.catch_depth == 0) {
        db_PushCatchPoint();
        pushed_ = true;
        err.fault = false;  // a fault tells of the call that found it
        err.refused_at_entry = db_RefusedRequests();
    }
}

DBCallFrame::~DBCallFrame()
{
    if (saved_)
        db_DropSavedDir(saved_);
    if (pushed_)
        db_PopCatchPoint();
}

int DBCallFrame::report(int errorno, const char *detail)
{
    return db_ReportError(detail, errorno, name_);
}

bool DBCallFrame::file_ok(const DBfile *dbfile)
{
    if (dbfile)
        return true;
    report(DBE_NOFILE, nullptr);
    return false;
}

bool DBCallFrame::present(const char *name, const char *detail)
{
    if (name && name[0])
        return true;
    report(DBE_BADARGS, detail);
    return false;
}

bool DBCallFrame::name_ok(const char *name, const char *detail)
{
    if (!present(name, detail))
        return false;
    if (db_VariableNameValid(name))
        return true;
    report(DBE_INVALIDNAME, detail);
    return false;
}

bool DBCallFrame::arg_ok(bool ok, const char *detail)
{
    if (!ok)
        report(DBE_BADARGS, detail);
    return ok;
}

bool DBCallFrame::filled(const DBfile *dbfile, bool filled)
{
    if (!filled)
        report(DBE_NOTIMP, dbfile->name);
    return filled;
}

const char *DBCallFrame::switch_dir(DBfile *dbfile, const char *name)
{
    if (!pushed_ || !name || dbfile->pathok)
        return name;
    const char *leaf = name;
    db_SavedDir *saved = context_switch(dbfile, name, &leaf);
    if (!saved)
        throw db_Unwind{};
    saved_ = saved;
    dir_file_ = dbfile;
    return leaf;
}

void DBCallFrame::restore_dir()
{
    db_SavedDir *saved = saved_;
    saved_ = nullptr;
    if (saved)
        context_restore(dir_file_, saved);
}

void DBCallFrame::leave()
{
    restore_dir();
    if (pushed_) {
        db_PopCatchPoint();
        pushed_ = false;
    }
}

void DBCallFrame::unwound(int errorno, const char *detail)
{
    try {
        restore_dir();
    } catch (const db_Unwind &) {
        // A failed change back has been recorded; this call fails anyway.
    } catch (const std::bad_alloc &) {
    }
    err.catch_depth = 0;
    pushed_ = false;
    db_ReportError(detail, errorno, name_);
}
