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

/* Makes the workstation's context current on its buffer and binds the
 * off-screen GL table; false (with a message when the workstation has no
 * context) when there is nothing to draw into. */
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
 * none. */
const unsigned char *osmesa_pixels(int ws, int *width, int *height);

/* How the buffer's pixels are stored, for the image writers: 32-bit
 * pixels, bytes R, G, B, A read as one big-endian word. */
void osmesa_image_info(int width, int height, RuvImageInfo *info);

#endif
