/*
 * db_drivers.h -- the driver tables: for each driver id 0..9 its open
 * function, its create function and its force-single hook.  DBOpen,
 * DBCreate, DBForceSingle and the probe are the only places that turn a
 * driver id into driver functions.
 *
 * A driver joins by defining its entry points below and putting them into
 * the tables of brek_open.cpp.
 */
#ifndef BREK_DB_DRIVERS_H
#define BREK_DB_DRIVERS_H

#include "brek/brek_internal.h"

/* (name, mode) -> a new DBfile, or NULL after the driver's own report. */
typedef DBfile *(*DBOpenFunc)(const char *name, int mode);
/* (name, create mode, target, info text) -> a new DBfile, or NULL. */
typedef DBfile *(*DBCreateFunc)(const char *name, int mode, int target, const char *info);
/* flag -> 0, or a negative value on failure. */
typedef int (*DBForceSingleFunc)(int flag);

extern const DBOpenFunc db_DriverOpen[DB_NDRIVERS];
extern const DBCreateFunc db_DriverCreate[DB_NDRIVERS];
extern const DBForceSingleFunc db_DriverForceSingle[DB_NDRIVERS];

/* Driver 5: tries the file drivers in turn (db_probe.cpp). */
DBfile *db_unk_Open(const char *name, int mode);

/* Driver 6: a text trace of what a writer hands the library (db_debug.cpp). */
DBfile *db_debug_open(const char *name, int mode);
DBfile *db_debug_create(const char *name, int mode, int target, const char *info);

/* Driver 0: files of the older layout, read only (cdf_driver.cpp). */
DBfile *db_cdf_Open(const char *name, int mode);
int db_cdf_ForceSingle(int flag);

/* Driver 3: a Stelk plot-file family, read only (stelk_driver.cpp). */
DBfile *db_stel_Open(const char *name, int mode);

/* Driver 4: a running simulation over the RQV link (rqv_driver.cpp). */
DBfile *db_rqv_Open(const char *name, int mode);

#endif /* BREK_DB_DRIVERS_H */
