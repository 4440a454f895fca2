// Stand-ins for the file drivers that are not built yet: the NetCDF-model
// driver (id 0) and the Stelk driver (id 3).  Each declines every name, so
// that the probe tries them in their places and names them in its message.
// Each goes when its driver's own entry points land.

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

DBfile *db_stel_Open(const char *name, int)
{
    db_ReportError(db_DetailOf(name), DBE_NOTIMP, "db_stel_Open");
    return nullptr;
}
