/*
 * Driver 8: off-screen Mesa.  Each open workstation has an OSMesa context
 * and a colour buffer of its size (four bytes R, G, B, A per pixel, the
 * bottom row first), drawn by the GL renderer and handed to the image
 * writers for saving and printing.  It is the default driver, and its
 * control table gives every workstation its default colours when Ruv
 * opens.
 */
#ifndef KVX_RUV_DRIVERS_GL_OFFSCREEN_H
#define KVX_RUV_DRIVERS_GL_OFFSCREEN_H

#include "ruv/ruv.h"
#include "ruv/ruv_image.h"

/* While one lives, the pictures are in use: none of their contexts or
 * buffers is given back (ruv_release_offscreen, ruv.h).  Every slot of a
 * driver that draws into them is called inside one (OsmesaSlot). */
struct OsmesaInUse {
    OsmesaInUse();
    ~OsmesaInUse();
    OsmesaInUse(const OsmesaInUse &) = delete;
    OsmesaInUse &operator=(const OsmesaInUse &) = delete;
};

/* The function Fn called inside an OsmesaInUse: the entry a control table
 * takes in place of Fn. */
template <auto Fn, class F = decltype(Fn)>
struct OsmesaSlot;
template <auto Fn, class R, class... A>
struct OsmesaSlot<Fn, R (*)(A...)> {
    static R call(A... a)
    {
        const OsmesaInUse in_use;
        return Fn(a...);
    }
};

/* Makes the workstation's context current on its buffer and binds the
 * off-screen GL table; false (with a message when the workstation has no
 * context) when there is nothing to draw into.  A picture given back is
 * made again first, blank; std::bad_alloc when that finds no memory. */
bool osmesa_make_current(int ws);

/* Made current and cleared at the workstation's size (the buffer follows a
 * size that changed); false when not open or nothing to draw into. */
bool osmesa_clear(int ws);

/* A new zero-filled buffer of the workstation's current size, with a new
 * context (the old one's depth buffer, and any pointer to it, is gone);
 * nothing is drawn. */
void osmesa_resize(int ws);

/* The context and buffer freed. */
void osmesa_destroy(int ws);

/* The workstation's picture: its buffer and size, null when it has
 * none (or it was given back and not drawn since). */
const unsigned char *osmesa_pixels(int ws, int *width, int *height);

/* Every picture freed and the library unloaded (when Ruv closes, so that
 * its threads end before the program's exit handlers run). */
void osmesa_close_all(void);

/* How the buffer's pixels are stored, for the image writers: 32-bit
 * pixels, bytes R, G, B, A read as one big-endian word. */
void osmesa_image_info(int width, int height, RuvImageInfo *info);

#endif
