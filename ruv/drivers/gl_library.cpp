/*
 * Where the calling thread stands towards the drawing library, and the
 * room asked for before entering it (gl_library.h).
 */
#include "ruv/drivers/gl_library.h"

#include <new>

#include "kvx_generated/drawing_library_room.h"

namespace {

// Counts the nested RuvInLibrary objects of this thread, so the end of an inner one does not end
// the outer; other threads keep their own count.
thread_local int depth = 0;
// While null, no room is asked for and both ruv_need functions return without throwing.
RuvDrawingRoom room_of_program = nullptr;
int open_short_of_memory = 0;
// Starts at the measured figure and may be replaced; the measured constant stays readable beside
// it.
std::size_t library_bytes = RUV_DRAWING_LIBRARY_MEASURED_BYTES;

}  // namespace

RuvInLibrary::RuvInLibrary()
{
    depth++;
}

RuvInLibrary::~RuvInLibrary()
{
    depth--;
}

int ruv_in_drawing_library(void)
{
    return depth > 0;
}

void ruv_set_drawing_room(RuvDrawingRoom room)
{
    room_of_program = room;
}

void ruv_need_drawing_room(void)
{
    if (room_of_program && !room_of_program(RUV_DRAWING_ROOM_BYTES))
        throw std::bad_alloc();
}

std::size_t ruv_drawing_library_bytes(void)
{
    return library_bytes;
}

std::size_t ruv_drawing_library_measured_bytes(void)
{
    return RUV_DRAWING_LIBRARY_MEASURED_BYTES;
}

void ruv_set_drawing_library_bytes(std::size_t bytes)
{
    library_bytes = bytes;
}

void ruv_need_library_room(void)
{
    // The margin is an eighth, rounded down, before the fixed spare: 80 MiB asks for 90 MiB plus
    // RUV_LIBRARY_SPARE_BYTES.
    const std::size_t bytes = library_bytes + library_bytes / 8 + RUV_LIBRARY_SPARE_BYTES;
    if (room_of_program && !room_of_program(bytes))
        throw std::bad_alloc();
}

void ruv_set_open_short_of_memory(int short_of_memory)
{
    open_short_of_memory = short_of_memory;
}

int ruv_open_short_of_memory(void)
{
    return open_short_of_memory;
}
