/*
 * Calls into the drawing library (Mesa through off-screen Mesa or GLX, its
 * shader compiler and the X server's GL driver it loads).  That code takes
 * an allocation that gives none as a crash, so every call into it is made
 * inside a RuvInLibrary, which the program's allocator asks about
 * (ruv_in_drawing_library, ruv.h): the GL and off-screen tables the drivers
 * call through are filled with functions that make their call inside one,
 * and the GLX calls and the library's loading are made inside one at their
 * place.
 *
 * Before the library is entered for a frame or a new context, the room it
 * may take is asked for (ruv_need_drawing_room): a drawing that cannot
 * have it is refused as one that ran out of memory, before anything in
 * the library could.
 */
#ifndef KVX_RUV_DRIVERS_GL_LIBRARY_H
#define KVX_RUV_DRIVERS_GL_LIBRARY_H

#include <type_traits>

#include "ruv/ruv.h"

/* The calling thread is inside the drawing library while one lives;
 * nested ones count. */
struct RuvInLibrary {
    RuvInLibrary();
    ~RuvInLibrary();
    RuvInLibrary(const RuvInLibrary &) = delete;
    RuvInLibrary &operator=(const RuvInLibrary &) = delete;
};

/* f(a...) inside the drawing library. */
template <class F, class... A>
auto ruv_library_call(F f, A... a) -> decltype(f(a...))
{
    RuvInLibrary in;
    return f(a...);
}

/* A function of the same type as the member Member of the table *Table,
 * which calls that member inside the drawing library: the entry to put
 * into a table handed to the drivers in place of the library's own. */
template <auto *Table, auto Member, class Fn = std::remove_reference_t<decltype(Table->*Member)>>
struct RuvGuarded;
template <auto *Table, auto Member, class R, class... A>
struct RuvGuarded<Table, Member, R (*)(A...)> {
    static R call(A... a)
    {
        RuvInLibrary in;
        return (Table->*Member)(a...);
    }
};

/* The room of RUV_DRAWING_ROOM_BYTES asked of the program (ruv.h); throws
 * std::bad_alloc when it cannot be had. */
void ruv_need_drawing_room(void);

/* The room the drawing library takes once loaded, with its margin and the
 * room its first frames and the program then need beside it
 * (ruv_drawing_library_bytes, ruv.h), asked of the program before the
 * library is first loaded; throws std::bad_alloc when it cannot be had. */
void ruv_need_library_room(void);

/* What ruv_open_short_of_memory tells: cleared when POpenWorkstation
 * starts, set by a driver whose open found no memory for the library. */
void ruv_set_open_short_of_memory(int short_of_memory);

#endif
