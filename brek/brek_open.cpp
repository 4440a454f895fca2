// Opening, creating and closing files through the driver tables; asking
// whether a name is a Brek file; holding a live simulation; single precision.

#include "brek/db_drivers.h"
#include "brek/db_hxf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

// Indexed by driver id, so the position of an entry is its meaning. A null entry makes DBOpen
// report DBE_NOTIMP for that id. The three tables must keep the same order.
const DBOpenFunc db_DriverOpen[DB_NDRIVERS] = {
    db_cdf_Open,      // 0 DB_NETCDF
    nullptr,          // 1
    db_hxf_open,      // 2 DB_HXF
    db_stel_Open,     // 3 DB_STELK
    db_rqv_Open,      // 4 DB_RQV
    db_unk_Open,      // 5 DB_UNKNOWN
    db_debug_open,    // 6 DB_DEBUG
    nullptr,          // 7
    nullptr,          // 8
    nullptr,          // 9
};

// Only ids 2 and 6 can create files. Id 0, for example, can be opened but makes DBCreate report
// DBE_NOTIMP with the text "0".
const DBCreateFunc db_DriverCreate[DB_NDRIVERS] = {
    nullptr, nullptr, db_hxf_create, nullptr, nullptr,
    nullptr, db_debug_create, nullptr, nullptr, nullptr,
};

// Null entries are skipped by DBForceSingle and do not count as failures.
const DBForceSingleFunc db_DriverForceSingle[DB_NDRIVERS] = {
    db_cdf_ForceSingle, nullptr, db_hxf_ForceSingle, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {

// Returns a temporary, so a c_str() taken from it in a report call lasts only until that call's
// statement ends. Don't store the pointer.
std::string decimal(int n)
{
    return std::to_string(n);
}

// The checks of a name before it is opened: it exists, is no directory and
// can be read by this process.  false after the report.
bool name_openable(DBCallFrame &frame, const char *name)
{
    struct stat st;
    if (stat(name, &st) != 0) {
        // Saved at once, because the printf below may change errno.
        int e = errno;
        if (e == ENOENT) {
            // A missing file has its own error code and prints nothing; other stat failures print
            // the errno name and are reported as DBE_SYSTEMERR.
            frame.report(DBE_NOFILE, db_DetailOf(name));
            return false;
        }
        printf("stat() failed with error: ");
        switch (e) {
        case EBADF: printf("EBADF\n"); break;
        case EACCES: printf("EACCES\n"); break;
        case ENOTDIR: printf("ENOTDIR\n"); break;
        case ENAMETOOLONG: printf("ENAMETOOLONG\n"); break;
        default: printf("? : %d\n", e); break;
        }
        frame.report(DBE_SYSTEMERR, db_DetailOf(name));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        frame.report(DBE_FILEISDIR, db_DetailOf(name));
        return false;
    }
    // Whether this process may read the file, whoever owns it.
    if (access(name, R_OK) != 0) {
        frame.report(DBE_FILENOREAD, db_DetailOf(name));
        return false;
    }
    return true;
}

// The first checks of DBOpen and DBCreate: a name, and a driver id in range.
bool name_and_driver_ok(DBCallFrame &frame, const char *name, int driver)
{
    // Tested first because later steps use the name as a string.
    if (!name) {
        frame.report(DBE_NOFILE, nullptr);
        return false;
    }
    // Must pass before the id indexes a driver table; valid ids run from 0 to DB_NDRIVERS - 1.
    if (driver < 0 || driver >= DB_NDRIVERS) {
        frame.report(DBE_BADFTYPE, decimal(driver).c_str());
        return false;
    }
    return true;
}

// Whether the driver has the entry point asked for.
bool driver_present(DBCallFrame &frame, bool present, int driver)
{
    if (!present)
        frame.report(DBE_NOTIMP, decimal(driver).c_str());
    return present;
}

// A reserved file id, given back unless a file takes it.
struct ReservedId {
    int id = -1;
    // Runs on each way out of open_with_driver. It passes -1 when no id was reserved or take() has
    // handed it on, so db_ReleaseFileId gets -1 on success.
    ~ReservedId() { db_ReleaseFileId(id); }
    // Moves ownership of the id to the caller; clearing the member keeps the destructor from
    // giving back an id now in use.
    int take()
    {
        int taken = id;
        id = -1;
        return taken;
    }
};

// Reserves an id, runs the driver's open or create, and attaches the
// registered filters to what it gives.
template <class Make>
DBfile *open_with_driver(DBCallFrame &frame, const char *name, bool filters, Make make)
{
    ReservedId reserved;
    // The id is reserved before the driver runs, so when none is left no file is opened or
    // created.
    if ((reserved.id = db_NextFileId(1)) < 0) {
        frame.report(DBE_MAXOPEN, db_DetailOf(name));
        return nullptr;
    }
    DBfile *dbfile = make();
    if (!dbfile)
        return nullptr;
    // From here the id belongs to the open file, and DBClose gives it back.
    dbfile->fileid = reserved.take();
    if (filters)
        db_AttachFilters(dbfile);
    return dbfile;
}

}  // namespace

DBfile *DBOpen(const char *name, int driver, int mode)
{
    return db_PublicCall("DBOpen", static_cast<DBfile *>(nullptr),
                         [&](DBCallFrame &frame) -> DBfile * {
        // The order matters: the driver id is checked before it indexes the table, and the name
        // before it reaches stat.
        if (!name_and_driver_ok(frame, name, driver) ||
            !frame.arg_ok(mode == DB_READ || mode == DB_APPEND, decimal(mode).c_str()))
            return nullptr;
        DBOpenFunc open = db_DriverOpen[driver];
        if (!driver_present(frame, open != nullptr, driver))
            return nullptr;
        // For DB_RQV the name is not tested as a readable file and no filters are attached; its
        // driver gets the name as it stands.
        if (driver != DB_RQV && !name_openable(frame, name))
            return nullptr;
        return open_with_driver(frame, name, driver != DB_RQV,
                                [&] { return open(name, mode); });
    });
}

DBfile *DBCreate(const char *name, int mode, int target, const char *info, int driver)
{
    return db_PublicCall("DBCreate", static_cast<DBfile *>(nullptr),
                         [&](DBCallFrame &frame) -> DBfile * {
        if (!name_and_driver_ok(frame, name, driver))
            return nullptr;
        struct stat st;
        // Only DB_NOCLOBBER looks for an existing name, and a directory of that name counts too.
        // Other modes are left to the driver.
        if (mode == DB_NOCLOBBER && stat(name, &st) == 0) {
            frame.report(DBE_FEXIST, db_DetailOf(name));
            return nullptr;
        }
        DBCreateFunc create = db_DriverCreate[driver];
        if (!driver_present(frame, create != nullptr, driver))
            return nullptr;
        return open_with_driver(frame, name, true,
                                [&] { return create(name, mode, target, info); });
    });
}

int DBClose(DBfile *dbfile)
{
    return db_PublicCall("DBClose", -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.slot_ok(dbfile, dbfile->ops.close))
            return -1;
        // The id is read before the driver's close, and nothing here touches dbfile after that
        // call. The id is given back even if the close then reports failure.
        db_ReleaseFileId(dbfile->fileid);
        return dbfile->ops.close(dbfile);
    });
}

// Answers by trying to open the file: 1 if DBOpen gives a file, 0 if it does not, -1 if the name
// is missing.
int DBInqFile(const char *name)
{
    return db_PublicCall("DBInqFile", -1, [&](DBCallFrame &frame) {
        if (!frame.present(name, "filename"))
            return -1;
        // Pairs suspend with resume by scope, so the reporting level is restored when the trial
        // open is over.
        struct Suspended {
            Suspended() { DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr); }
            ~Suspended() { DBSetErrorLevel(DB_REPORT_RESUME, nullptr); }
        };
        // Declared outside the inner block and null at the start, so an open that never completes
        // its assignment counts as "not a Brek file".
        DBfile *dbfile = nullptr;
        {
            Suspended quiet;
            db_WithCatchPoint([&] { dbfile = DBOpen(name, DB_UNKNOWN, DB_READ); });
        }
        if (!dbfile)
            return 0;
        // Runs after reporting has been resumed. Its result doesn't alter the answer.
        DBClose(dbfile);
        return 1;
    });
}

namespace {

// Shared body of DBPause and DBContinue. The member pointer names the slot in dbfile->ops, which
// is read only after file_ok has accepted dbfile.
int run_slot(const char *fname, DBfile *dbfile, int (*DBfileOps::*slot)(DBfile *))
{
    return db_PublicCall(fname, -1, [&](DBCallFrame &frame) {
        if (!frame.file_ok(dbfile) || !frame.slot_ok(dbfile, dbfile->ops.*slot))
            return -1;
        return (dbfile->ops.*slot)(dbfile);
    });
}

}  // namespace

int DBPause(DBfile *dbfile)
{
    return run_slot("DBPause", dbfile, &DBfileOps::pause);
}

int DBContinue(DBfile *dbfile)
{
    return run_slot("DBContinue", dbfile, &DBfileOps::continue_run);
}

int DBForceSingle(int flag)
{
    return db_PublicCall("DBForceSingle", -1, [&](DBCallFrame &frame) {
        for (int id = 0; id < DB_NDRIVERS; id++) {
            DBForceSingleFunc hook = db_DriverForceSingle[id];
            // Stops at the first failing hook, and drivers already called keep the new setting. If
            // id 2 fails, the report says "driver-2" and id 0 has already been given the flag.
            if (hook && hook(flag) < 0)
                return frame.report(DBE_CALLFAIL, ("driver-" + decimal(id)).c_str());
        }
        return 0;
    });
}
