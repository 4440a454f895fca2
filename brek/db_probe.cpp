// Driver 5: opens a name with the first file driver that takes it.

#include "brek/db_drivers.h"

#include <unistd.h>

#include <string>

namespace {

struct ProbeEntry {
    int driver;
    const char *name;   // shown in the failure message
};

// The order decides which driver reads a file.  Ids 8 and 7 have no driver.
const ProbeEntry probe_list[] = {
    {DB_HXF, "HXF"}, {DB_NETCDF, "NetCDF"}, {DB_STELK, "Stelk"},
    {DB_DEBUG, "debug"}, {8, ""}, {7, "HDF5"},
};

enum { PROBE_MESSAGE_MAX = 255 };

}  // namespace

DBfile *db_unk_Open(const char *name, int mode)
{
    static const char fname[] = "db_unk_Open";
    if (mode != DB_READ && access(name, W_OK) != 0) {
        db_ReportError(db_DetailOf(name), DBE_FILENOWRITE, fname);
        return nullptr;
    }
    struct Suspension {
        bool on = true;
        Suspension() { DBSetErrorLevel(DB_REPORT_SUSPEND, nullptr); }
        ~Suspension() { end(); }
        void end()
        {
            if (on)
                DBSetErrorLevel(DB_REPORT_RESUME, nullptr);
            on = false;
        }
    } quiet;

    std::string message = "attempted BREK drivers:";
    DBfile *dbfile = nullptr;
    bool short_of_memory = false;
    for (const ProbeEntry &entry : probe_list) {
        DBOpenFunc open = db_DriverOpen[entry.driver];
        if (dbfile || short_of_memory)
            break;
        if (!open)
            continue;
        message += ' ';
        message += entry.name;
        // A driver's error unwinds to here and counts as its refusal; one
        // that found no memory is no refusal, and the probe ends with it.
        if (!db_WithCatchPoint([&] { dbfile = open(name, mode); }))
            short_of_memory = db_LastError() == DBE_NOMEM;
    }
    quiet.end();

    if (short_of_memory) {
        db_ReportError(db_DetailOf(name), DBE_NOMEM, fname);
    } else if (!dbfile) {
        if (message.size() > PROBE_MESSAGE_MAX)
            message.resize(PROBE_MESSAGE_MAX);
        db_ReportError(message.c_str(), DBE_NOTIMP, fname);
    }
    return dbfile;
}
