// Filters: the registered-filter table, installing the filters a file's
// "_filters" variable names, and taking a filter off again.

#include "brek/brek_internal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Filters live in a fixed global table in which an entry with a null name is free. Registration
// fills, updates or clears entries. Attaching a new file runs the registered init callbacks in
// table order, whether or not the file names those filters, and then the open callbacks of the
// filters it does name. If an exception escapes from this, the file is discarded before the
// exception goes on.
db_Filter db_FilterTable[DB_MAX_FILTERS];

namespace {

enum { MISSING_FILTERS_MAX = 127 };  // characters of the missing-filter list

db_Filter *find_filter(const char *name, size_t len)
{
    for (db_Filter &f : db_FilterTable)
        if (f.name && strlen(f.name) == len && strncmp(f.name, name, len) == 0)
            return &f;
    return nullptr;
}

}  // namespace

// A known name is updated in place, and two null callbacks remove it. Removing an unknown name
// succeeds and changes nothing.
int DBFilterRegistration(const char *name, DBFilterFunc init, DBFilterFunc open)
{
    return db_PublicCall("DBFilterRegistration", -1, [&](DBCallFrame &frame) {
        if (!frame.arg_ok(name != nullptr, "filter name"))
            return -1;
        db_Filter *found = find_filter(name, strlen(name));
        if (found) {
            // Both callbacks are overwritten together, so passing only one clears the other.
            if (init || open) {
                found->init = init;
                found->open = open;
            } else {
                free(found->name);
                *found = db_Filter{};
            }
            return 0;
        }
        if (!init && !open)
            return 0;
        for (db_Filter &f : db_FilterTable) {
            if (!f.name) {
                char *copy = save_string(name);
                if (!copy)
                    return frame.report(DBE_NOMEM, nullptr);
                f = db_Filter{copy, init, open};
                return 0;
            }
        }
        return frame.report(DBE_FEWFILTERS, name);
    });
}

int db_filter_install(DBfile *dbfile)
{
    static const char fname[] = "db_filter_install";
    // A file without variables (the debug driver's) names no filters.
    if (!dbfile->ops.inq_var_exists || !DBInqVarExists(dbfile, "_filters"))
        return 0;
    if (DBGetVarType(dbfile, "_filters") != DB_CHAR)
        return db_ReportError("`_filters' is not a character variable", DBE_NOFILTERS, fname);
    int len = DBGetVarLength(dbfile, "_filters");
    if (len <= 0)
        return 0;
    std::unique_ptr<char, decltype(&free)> raw(static_cast<char *>(DBGetVar(dbfile, "_filters")),
                                               &free);
    if (!raw)
        return -1;
    // The stored characters need not end in a terminator, so the variable's length bounds the
    // search for one.
    std::string text(raw.get(), strnlen(raw.get(), static_cast<size_t>(len)));
    raw.reset();

    std::string missing;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of(";\n\r", pos);
        if (end == std::string::npos)
            end = text.size();
        // In "a;;b" the second separator gives end equal to pos, and the empty piece is skipped.
        if (end > pos) {
            std::string piece = text.substr(pos, end - pos);
            db_Filter *f = find_filter(piece.c_str(), piece.size());
            if (f) {
                if (f->open)
                    f->open(dbfile, f->name);
            } else if (missing.empty()) {
                missing = piece.substr(0, MISSING_FILTERS_MAX);
            } else if (missing.size() + 1 < MISSING_FILTERS_MAX) {
                missing += ';';
                missing += piece.substr(0, MISSING_FILTERS_MAX - missing.size());
            }
        }
        pos = end + 1;
    }
    // Unknown names are reported once, after the known filters have been opened. If the reporter
    // returns, the install still succeeds.
    if (!missing.empty())
        db_ReportError(missing.c_str(), DBE_NOFILTERS, fname);
    return 0;
}

void db_DiscardFile(DBfile *dbfile)
{
    if (!dbfile)
        return;
    // This comes first because closing may release the record that holds fileid, as db_FreeFile
    // does.
    db_ReleaseFileId(dbfile->fileid);
    try {
        if (dbfile->ops.close)
            dbfile->ops.close(dbfile);
        else
            db_FreeFile(dbfile);
    } catch (const db_Unwind &) {
        // The file is being given up; its close report is of no further use.
    }
}

int db_AttachFilters(DBfile *dbfile)
{
    try {
        for (db_Filter &f : db_FilterTable)
            if (f.name && f.init)
                f.init(dbfile, f.name);
        return db_filter_install(dbfile);
    } catch (...) {
        db_DiscardFile(dbfile);
        throw;
    }
}

int DBUninstall(DBfile *dbfile)
{
    return db_PublicCall("DBUninstall", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        // A driver without this operation has nothing to undo and gives 0, whereas DBFilters
        // reports a missing describe operation.
        return dbfile->ops.uninstall ? dbfile->ops.uninstall(dbfile) : 0;
    });
}

int DBFilters(DBfile *dbfile, FILE *stream)
{
    return db_PublicCall("DBFilters", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        if (!stream)
            stream = stdout;
        if (!frame.slot_ok(dbfile, dbfile->ops.describe))
            return -1;
        return dbfile->ops.describe(dbfile, stream);
    });
}
