// Stand-in for the file driver that is not built yet: the NetCDF-model
// driver (id 0).  It declines every name, so that the probe tries it in its
// place and names it in its message.  It goes when the driver's own entry
// points land.

#include "brek/db_drivers.h"

DBfile *db_cdf_Open(const char *name, int)
{
    db_ReportError(db_DetailOf(name), DBE_NOTIMP, "db_cdf_Open");
    return nullptr;
}

int db_cdf_ForceSingle(int)
{
    return 0;
}
