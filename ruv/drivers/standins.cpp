/*
 * Stand-ins for the install functions of drivers not written yet: each
 * answers that its driver is not there, so POpenPhigs leaves its type out
 * of ruv_driver_tables and POpenWorkstation refuses it.  A driver's own
 * file replaces its line here when it lands.
 */
#include "ruv/ruv.h"

RuvControlTable *glx_install(void) { return nullptr; }
RuvControlTable *x11_install(void) { return nullptr; }
RuvControlTable *mglx_install(void) { return nullptr; }
