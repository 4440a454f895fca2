// Directories and the table of contents of an open file.

#include "brek/brek_internal.h"

#include "brek/db_hxf.h"

#include <cstring>

// The buffer's size is not passed, so the caller must supply enough room; db_CurrentDir uses
// DB_PATH_MAX bytes.
int DBGetDir(DBfile *dbfile, char *path)
{
    return db_PublicCall("DBGetDir", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.arg_ok(path != nullptr, "path") ||
            !frame.slot_ok(dbfile, dbfile->ops.get_dir))
            return -1;
        return dbfile->ops.get_dir(dbfile, path);
    });
}

int db_CurrentDir(DBfile *dbfile, std::string &path)
{
    // This driver fills the string directly, without the fixed buffer the other drivers need.
    if (dbfile->ops.get_dir == db_hxf_GetDir)
        return db_hxf_CurrentDir(dbfile, path);
    char cwd[DB_PATH_MAX];
    // Starts as an empty string, so a driver that succeeds without writing a path yields "". On
    // failure path is left unchanged.
    cwd[0] = '\0';
    if (DBGetDir(dbfile, cwd) < 0)
        return -1;
    cwd[DB_PATH_MAX - 1] = '\0';
    path = cwd;
    return 0;
}

int DBSetDir(DBfile *dbfile, const char *path)
{
    return db_PublicCall("DBSetDir", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.present(path, "path"))
            return -1;
        if (strcmp(path, ".") == 0)
            return 0;
        std::string cwd;
        if (db_CurrentDir(dbfile, cwd) < 0)
            return frame.report(DBE_CALLFAIL, "DBGetDir");
        // A plain text comparison: at "/a", the path "/a" ends here and keeps the loaded table,
        // while "../a" goes to the driver. Because the slot is tested only afterwards, this case
        // succeeds even without a set_dir function.
        if (cwd == path)
            return 0;
        if (!frame.slot_ok(dbfile, dbfile->ops.set_dir))
            return -1;
        int result = dbfile->ops.set_dir(dbfile, path);
        // The table belongs to the directory just left.
        db_FreeToc(dbfile);
        return result;
    });
}

int DBSetDirID(DBfile *dbfile, int id)
{
    return db_PublicCall("DBSetDirID", -1, [&](DBCallFrame &frame) {
        // A table must be loaded before the call, and it is dropped afterwards, so a further
        // DBSetDirID needs DBNewToc or DBGetToc first.
        if (!frame.file_ok(dbfile) ||
            !frame.arg_ok(dbfile->toc != nullptr, "missing table of contents") ||
            !frame.slot_ok(dbfile, dbfile->ops.set_dir_id))
            return -1;
        int result = dbfile->ops.set_dir_id(dbfile, id);
        db_FreeToc(dbfile);
        return result;
    });
}

int DBNewToc(DBfile *dbfile)
{
    return db_PublicCall("DBNewToc", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.slot_ok(dbfile, dbfile->ops.new_toc))
            return -1;
        // A loaded table is kept as it is, which is why the functions that change the file or
        // directory drop it.
        if (dbfile->toc)
            return 0;
        return dbfile->ops.new_toc(dbfile);
    });
}

DBtoc *DBGetToc(DBfile *dbfile)
{
    return db_PublicCall("DBGetToc", static_cast<DBtoc *>(nullptr),
                         [&](DBCallFrame &frame) -> DBtoc * {
        if (!frame.file_ok(dbfile))
            return nullptr;
        // The result is not needed, as toc stays null on failure. The returned table remains the
        // file's own and is valid only until the next db_FreeToc, for instance in DBWrite or
        // DBMkDir.
        DBNewToc(dbfile);
        return dbfile->toc;
    });
}

int DBMkDir(DBfile *dbfile, const char *name)
{
    return db_PublicCall("DBMkDir", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.name_ok(name, "directory name") ||
            !frame.slot_ok(dbfile, dbfile->ops.mk_dir))
            return -1;
        int result = dbfile->ops.mk_dir(dbfile, name);
        db_FreeToc(dbfile);
        return result;
    });
}

int DBListDir(DBfile *dbfile, char **args, int nargs)
{
    return db_PublicCall("DBListDir", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile))
            return -1;
        // Loads the table if there is none, since the listing requires one.
        DBNewToc(dbfile);
        if (!dbfile->toc)
            return frame.report(DBE_INTERNAL, "no table of contents");
        // A null args is accepted only together with an nargs of 0.
        if (!frame.arg_ok(nargs >= 0, "nargs") ||
            !frame.arg_ok(args != nullptr || nargs == 0, "args"))
            return -1;
        return db_hxf_ListDir2(dbfile, args, nargs, 0, nullptr, nullptr);
    });
}
