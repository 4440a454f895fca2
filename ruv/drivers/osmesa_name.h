/*
 * The run-time name of the off-screen Mesa library the build was made
 * against: loaded by name at the first off-screen picture (osmesa_lib),
 * and by the build once to measure it (ruv/measure).
 */
#ifndef KVX_RUV_DRIVERS_OSMESA_NAME_H
#define KVX_RUV_DRIVERS_OSMESA_NAME_H

#define RUV_OSMESA_LIBRARY "libOSMesa.so.8"

#endif
