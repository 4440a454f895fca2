/*
 * Off-screen Mesa, opened when the first off-screen picture is made.  The
 * library brings Mesa's shader compiler with it, whose loading and
 * relocation would otherwise cost every start of every program that holds
 * the graphics layer, most of which never draw off screen.
 */
#ifndef RUV_DRIVERS_OSMESA_LIB_H
#define RUV_DRIVERS_OSMESA_LIB_H

#include <GL/osmesa.h>

/* The entry points the drivers use, of the library's own types. */
struct OSMesaLib {
    decltype(&OSMesaCreateContext) CreateContext;
    decltype(&OSMesaDestroyContext) DestroyContext;
    decltype(&OSMesaMakeCurrent) MakeCurrent;
    decltype(&OSMesaGetIntegerv) GetIntegerv;
    decltype(&OSMesaGetDepthBuffer) GetDepthBuffer;
    decltype(&OSMesaGetProcAddress) GetProcAddress;
};

/* The library's entry points, loaded on the first call, each making its
 * call inside the drawing library (gl_library.h); null when the library or
 * one of them is missing (reported once, on standard error).  When the
 * loader finds no memory for the library, std::bad_alloc, and the next
 * call tries again. */
const OSMesaLib *osmesa_lib(void);

/* The library unloaded, when it is loaded: the caller has destroyed every
 * context it made.  Its threads end with it and its own mapping goes; the
 * libraries it brought that stay once loaded (its compiler) stay.  The
 * next osmesa_lib() loads it again, fitting its threads to the room left
 * then (gl_threads.h).  Whether it was unloaded. */
bool osmesa_lib_unload(void);

/* Whether the library is loaded now (asking loads nothing). */
bool osmesa_lib_loaded(void);

/* Whether the library was loaded by another process than this one: this
 * is a child forked from it, where the library's threads do not run, and
 * nothing of it may be freed or unloaded. */
bool osmesa_lib_inherited(void);

#endif
