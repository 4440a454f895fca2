/*
 * What the X screen drivers share: the Mesa window driver's picture path
 * (an RGBA frame turned into pixels of the window's visual and put through
 * the workstation's back pixmap), its conversions, and the Xlib driver's
 * device mapping.
 */
#ifndef KVX_RUV_DRIVERS_XDRIVERS_H
#define KVX_RUV_DRIVERS_XDRIVERS_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "ruv/ruv.h"
#include "ruv/ruv_image.h"
#include "ruv/x_pixels.h"

/* ---- Frames to pixels of a visual (the put-image conversions) ---------- */

/* Input: width x height pixels of bytes R, G, B, (unused), bottom row
 * first.  Every output is top row first. */

/* Cube pixels (one byte each, 16 r + 4 g + b + base, modulo 256) by the 4 x 4
 * ordered-dither matrix. */
void mglx_dither_ordered(unsigned char *out, const unsigned char *pixels, int width, int height);
/* The same by Floyd-Steinberg error diffusion; the error is spread in the
 * input buffer itself. */
void mglx_dither_diffuse(unsigned char *out, unsigned char *pixels, int width, int height);
/* Two-byte and four-byte true-colour pixels by the current pixel format,
 * most significant byte first when the server takes images so, else in
 * the host's order. */
void mglx_convert_image16(unsigned char *out, const unsigned char *pixels, int width, int height);
void mglx_convert_image24(unsigned char *out, const unsigned char *pixels, int width, int height);
/* 16-bit pixels (bytes 0, index) from one-byte indices. */
void mglx_widen_index_image(unsigned char *out, const unsigned char *indices, int width,
                            int height);
/* The cube levels of one component for the two dithers, exposed for
 * tests: ordered with threshold t, and diffusion's level and error. */
int mglx_ordered_level(int component, int threshold);
int mglx_diffuse_level(int component, int *error);

/* The frame of ws (RGBA, bottom row first) put into ws's back pixmap (made
 * at the frame's size when ws has none) and copied into its window.
 * False when ws has no window or the image cannot be made. */
bool mglx_show_frame(int ws, const unsigned char *pixels, int width, int height);
/* The same straight into the window, leaving the back pixmap as it was
 * (immediate texts, which the next exposure removes). */
bool mglx_show_frame_only(int ws, const unsigned char *pixels, int width, int height);
/* Frees ws's back pixmap and cached image. */
void mglx_drop_pixmap(int ws);
/* True while ws has a back pixmap. */
bool mglx_has_pixmap(int ws);

/* ---- Immediate texts ----------------------------------------------------- */

/* The elements of an immediate text (slot 24 a 3-D annotation text, 25 a
 * 2-D one, 26 a text) through a driver's element table: view index, text
 * colour, height and alignment, then the text itself. */
void ruv_immediate_text_elements(RuvTraversalContext *ctx, const RuvElementTable *table,
                                 int slot, int view, double x, double y, double z,
                                 const char *text, int color, double height, int halign,
                                 int valign);

/* A driver's drawing of one immediate text (slot as above). */
typedef int (*RuvImmediateFn)(int slot, int ws, int view, double x, double y, double z,
                              const char *text, int color, double height, int halign,
                              int valign);

/* Control slots 24, 25 and 26 over a driver's drawing. */
template <RuvImmediateFn F>
int ruv_immediate_annot_text3_slot(int ws, int view, double x, double y, double z,
                                   const char *text, int color, double height, int halign,
                                   int valign)
{
    return F(RUV_SLOT_IMMEDIATE_ANNOT_TEXT3, ws, view, x, y, z, text, color, height, halign,
             valign);
}
template <RuvImmediateFn F>
int ruv_immediate_annot_text_slot(int ws, int view, double x, double y, const char *text,
                                  int color, double height, int halign, int valign)
{
    return F(RUV_SLOT_IMMEDIATE_ANNOT_TEXT, ws, view, x, y, 0, text, color, height, halign,
             valign);
}
template <RuvImmediateFn F>
int ruv_immediate_text_slot(int ws, int view, double x, double y, const char *text, int color,
                            double height, int halign, int valign)
{
    return F(RUV_SLOT_IMMEDIATE_TEXT, ws, view, x, y, 0, text, color, height, halign, valign);
}

/* ---- Saving and printing ------------------------------------------------ */

/* The picture of a workstation for the image writers: 32-bit pixels of
 * bytes R, G, B, A, described by info, rows from the bottom when
 * *bottom_up.  Empty when there is none. */
typedef std::vector<unsigned char> (*RuvPictureFn)(int ws, RuvImageInfo *info, int *bottom_up);

/* Control slots 20 and 21 of the screen drivers: "vps" draws the
 * workstation as vector PostScript, "ps", "tif", "rgb" and "ppm" write the
 * picture (only "ps" prints); another format fails with nothing written. */
int ruv_screen_save_image(int ws, const char *name, const char *format, const char *banner,
                          RuvPictureFn picture);
int ruv_screen_print_image(int ws, const char *printer, const char *format, const char *banner,
                           int *result, RuvPictureFn picture);

/* ---- Visuals and windows of Ruv's own --------------------------------- */

/* The visual of a window of Ruv's own on the display's default screen, by
 * XMatchVisualInfo: 24-bit TrueColor, then 16, 15 and 12-bit TrueColor,
 * then 8-bit PseudoColor.  It becomes Ruv's visual, depth and colour-index
 * flag, with its colormap (a cube for 8 bits) and pixel format.  False
 * when the screen offers none of them, or its cube cannot be had. */
bool xwin_choose_visual(Display *display, XVisualInfo *chosen, Colormap *colormap);
bool xwin_choose_screen_visual(Display *display, int screen, XVisualInfo *chosen,
                               Colormap *colormap);

/* The colormap of a new window of the visual.  A visual whose colours are
 * fixed (TrueColor, StaticColor, StaticGray) has one, made at its first
 * window and shared by the later ones: a colormap made for each window
 * stayed with the X server after the window was gone.  Other visuals get a
 * new one each time. */
Colormap xwin_window_colormap(Display *display, Window root, Visual *visual);
/* Forgets the shared colormaps: their display is gone, and a display opened
 * later may have the same address. */
void xwin_forget_colormaps(void);

/* The X pixel of colour entry `index` of ws's table by the visual's rule:
 * cube cells on colour-index visuals and 8-bit screens, the pixel format
 * otherwise. */
unsigned long xwin_entry_pixel(int ws, int index);

/* ---- The GLX driver's direct-rendering probe ------------------------------ */

/* child(arg) run in a process of its own, with standard output and error
 * closed and SIGABRT ending it with status 1; it leaves by _exit, running
 * none of the process's exit handlers.  The parent waits for it at most
 * `tenths` tenths of a second.  1 when the child failed (returned
 * other than 0, or was ended by a signal), 0 when it succeeded, -1 when it
 * gave no answer in that time (it is then ended) or could not be started. */
int glx_probe_child(int (*child)(const char *arg), const char *arg, int tenths);

/* ---- The Xlib driver's mapping ------------------------------------------ */

/* The centred square of a width x height window and the clip rectangle of
 * clip limits (x min, x max, y min, y max): the whole square when either
 * extent is exactly 1 or the rectangle is empty or inverted. */
struct XlibSquare {
    int s, ox, oy;          /* side and corner of the square */
    int clip[4];            /* x, y, width, height */
};
void x11_square(int width, int height, const float clip[4], XlibSquare *out);

/* M1 M2 M3 D in row-vector storage order, D taking normalised coordinates
 * into the square (y down). */
void x11_make_device_matrix(const float m1[16], const float m2[16], const float m3[16],
                            const XlibSquare *sq, float out[16]);

/* A point through the device matrix with the perspective division, each
 * coordinate truncated and clamped to the 16-bit range of X points. */
XPoint x11_device_point(const float g[16], float x, float y, float z);

/* Largest coordinate an X point holds. */
enum { X11_COORD_LIMIT = 32767 };

/* Pieces of a polyline of n points: piece k holds points 127k to
 * min(127k + 127, n - 1); their first indices and counts. */
void x11_polyline_pieces(int n, std::vector<int> *starts, std::vector<int> *counts);

#endif
