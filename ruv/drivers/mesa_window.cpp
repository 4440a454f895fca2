/*
 * Driver 7: Mesa into an X window.  Frames are drawn by the GL renderer
 * with off-screen Mesa into the workstation's client buffer (the driver 8
 * machinery), turned into pixels of the window's visual in an X image
 * (shared memory where the server offers it), put into the workstation's
 * back pixmap and copied into the window.  Exposures copy from the pixmap.
 */
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_offscreen.h"
#include "ruv/drivers/gl_render.h"
#include "ruv/drivers/xdrivers.h"
#include "ruv/RuvDrawP.h"
#include "ruv/ruvdraw.h"

namespace {

/* What a workstation of this driver holds on the X side. */
struct MesaWindow {
    Pixmap pixmap;              /* the last frame, for exposures; None before one */
    int pw, ph;                 /* its size */
    XImage *image;              /* the frame in the visual's pixels, reused at one size */
    XShmSegmentInfo shm;        /* its shared memory, when shm.shmaddr is set */
    bool shared;
};

MesaWindow windows[RUV_MAX_WORKSTATIONS];
RuvControlTable controls;

MesaWindow *mw(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS ? &windows[ws - 1] : nullptr;
}

bool is_open(int ws)
{
    return wsl_is_closed(ws) == 0;
}

RuvControlTable *offscreen()
{
    return ruv_driver_tables[RUV_DRIVER_OFFSCREEN];
}

/* Windows whose off-screen picture could not be made for want of memory
 * (the library not loaded): the next drawing makes it. */
bool picture_short_of_memory[RUV_MAX_WORKSTATIONS];

/* The window's picture made current; false, without a word, while it is
 * missing for want of memory (its drawing says so). */
bool picture_current(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS && !picture_short_of_memory[ws - 1] && osmesa_make_current(ws);
}

/* The window's off-screen picture made; false when that failed for want
 * of memory (and is to be tried again). */
bool open_picture(int ws)
{
    RuvControlTable *off = offscreen();
    ruv_set_open_short_of_memory(0);
    const bool short_of_memory =
        off && off->open(ws, nullptr, RUV_DRIVER_OFFSCREEN) != 0 && ruv_open_short_of_memory();
    picture_short_of_memory[ws - 1] = short_of_memory;
    return !short_of_memory;
}

void free_image(MesaWindow *m)
{
    if (!m->image)
        return;
    if (m->shared) {
        XShmDetach(ruv_x.display, &m->shm);
        XSync(ruv_x.display, False);
        shmdt(m->shm.shmaddr);
        m->image->data = nullptr;
    }
    XDestroyImage(m->image);   /* frees a plain image's data */
    m->image = nullptr;
    m->shared = false;
    m->shm = XShmSegmentInfo();
}

/* Bytes per pixel and depth of the image for Ruv's visual. */
int image_bits(int *depth)
{
    if (ruv_x.depth == 8 || ruv_x.color_index) {
        *depth = ruv_x.depth;
        return ruv_x.depth > 8 ? 16 : 8;
    }
    *depth = ruv_x.depth;
    return ruv_x.depth > 16 ? 32 : 16;
}

/* An image of width x height of Ruv's visual: in shared memory when the
 * server has it, else in client memory. */
XImage *make_image(MesaWindow *m, int width, int height)
{
    Display *d = ruv_x.display;
    int depth;
    int bits = image_bits(&depth);
    if (m->image && m->image->width == width && m->image->height == height)
        return m->image;
    free_image(m);
    if (XShmQueryExtension(d)) {
        XImage *im = XShmCreateImage(d, ruv_x.visual, static_cast<unsigned>(depth), ZPixmap,
                                     nullptr, &m->shm, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height));
        if (im) {
            std::size_t size = static_cast<std::size_t>(im->bytes_per_line) * height;
            m->shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            void *addr = m->shm.shmid >= 0 ? shmat(m->shm.shmid, nullptr, 0) : nullptr;
            if (addr && addr != reinterpret_cast<void *>(-1)) {
                m->shm.shmaddr = im->data = static_cast<char *>(addr);
                m->shm.readOnly = False;
                /* Attaching fails on a server of another host; the error is
                 * caught and the plain path taken. */
                XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
                Status ok = XShmAttach(d, &m->shm);
                XSync(d, False);
                XSetErrorHandler(old);
                shmctl(m->shm.shmid, IPC_RMID, nullptr);
                if (ok) {
                    m->image = im;
                    m->shared = true;
                    return im;
                }
                shmdt(addr);
            } else if (m->shm.shmid >= 0) {
                shmctl(m->shm.shmid, IPC_RMID, nullptr);
            }
            im->data = nullptr;
            XDestroyImage(im);
            m->shm = XShmSegmentInfo();
        }
    }
    XImage *im = XCreateImage(d, ruv_x.visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), bits, 0);
    if (!im)
        return nullptr;
    im->data = static_cast<char *>(std::calloc(static_cast<std::size_t>(im->bytes_per_line),
                                               static_cast<std::size_t>(height)));
    if (!im->data) {
        XDestroyImage(im);
        return nullptr;
    }
    m->image = im;
    return im;
}

/* The frame in the image's pixels, row by row so that the image's own row
 * length holds. */
void fill_image(XImage *im, const unsigned char *pixels, int width, int height)
{
    int bpp = im->bits_per_pixel / 8;
    std::vector<unsigned char> tight(static_cast<std::size_t>(width) * height * bpp);
    if (ruv_x.depth == 8 || ruv_x.color_index) {
        std::vector<unsigned char> index(static_cast<std::size_t>(width) * height);
        if (ruv_dither_mode) {
            mglx_dither_ordered(index.data(), pixels, width, height);
        } else {
            /* Error diffusion spreads its error in its input: a copy. */
            std::vector<unsigned char> copy(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
            mglx_dither_diffuse(index.data(), copy.data(), width, height);
        }
        if (bpp == 1)
            tight.swap(index);
        else
            mglx_widen_index_image(tight.data(), index.data(), width, height);
    } else if (bpp == 2) {
        mglx_convert_image16(tight.data(), pixels, width, height);
    } else {
        mglx_convert_image24(tight.data(), pixels, width, height);
    }
    /* The conversions wrote the server's byte order or the host's. */
    im->byte_order = ruv_pixel_packing.msb_first ? MSBFirst : LSBFirst;
    if (bpp == 1)
        im->byte_order = ImageByteOrder(ruv_x.display);
    for (int y = 0; y < height; y++)
        std::memcpy(im->data + static_cast<std::size_t>(y) * im->bytes_per_line,
                    tight.data() + static_cast<std::size_t>(y) * width * bpp,
                    static_cast<std::size_t>(width) * bpp);
}

GC gc_of(int ws)
{
    return ruv_x.gcs[ws - 1];
}

/* On a colour-index visual every pixel of the window, its background and
 * the widgets' colours among them, is a cell of the colour cube: a cube
 * whose cells Ruv took itself holds its colours only once they are stored
 * (a cell newly taken is black, or what another program left in it). */
void store_cube()
{
    if (ruv_x.display && (ruv_x.depth == 8 || ruv_x.color_index))
        x11_store_color_cube(ruv_x.display);
}

}  // namespace

bool mglx_has_pixmap(int ws)
{
    MesaWindow *m = mw(ws);
    return m && m->pixmap;
}

void mglx_drop_pixmap(int ws)
{
    MesaWindow *m = mw(ws);
    if (!m)
        return;
    if (m->pixmap && ruv_x.display)
        XFreePixmap(ruv_x.display, m->pixmap);
    m->pixmap = None;
    m->pw = m->ph = 0;
    if (ruv_x.display)
        free_image(m);
}

namespace {

/* The frame into the window, through the back pixmap when keep. */
bool show(int ws, const unsigned char *pixels, int width, int height, bool keep)
{
    MesaWindow *m = mw(ws);
    if (!m || !ruv_x.display || !ruv_x.windows[ws - 1] || !gc_of(ws) || !pixels || width < 1 ||
        height < 1)
        return false;
    Display *d = ruv_x.display;
    Window win = ruv_x.windows[ws - 1];
    ruv_x.current_window = win;
    ruv_x.current_gc = gc_of(ws);
    XImage *im = make_image(m, width, height);
    if (!im)
        return false;
    fill_image(im, pixels, width, height);
    GC gc = gc_of(ws);
    XSetClipMask(d, gc, None);
    Drawable target = win;
    if (keep) {
        if (m->pixmap && (m->pw != width || m->ph != height)) {
            XFreePixmap(d, m->pixmap);
            m->pixmap = None;
        }
        if (!m->pixmap) {
            m->pixmap = XCreatePixmap(d, win, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height),
                                      static_cast<unsigned>(ruv_x.depth));
            m->pw = width;
            m->ph = height;
        }
        target = m->pixmap;
    }
    if (m->shared) {
        XShmPutImage(d, target, gc, im, 0, 0, 0, 0, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), False);
        /* The server reads the segment before the next frame writes it. */
        XSync(d, False);
    } else {
        XPutImage(d, target, gc, im, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
    if (keep)
        XCopyArea(d, m->pixmap, win, gc, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), 0, 0);
    XFlush(d);
    return true;
}

}  // namespace

bool mglx_show_frame(int ws, const unsigned char *pixels, int width, int height)
{
    return show(ws, pixels, width, height, true);
}

bool mglx_show_frame_only(int ws, const unsigned char *pixels, int width, int height)
{
    return show(ws, pixels, width, height, false);
}

namespace {

/* ---- Control slots ------------------------------------------------------- */

int mglx_end_frame(int ws)
{
    if (ruvgl)
        ruvgl->Finish();
    int w, h;
    const unsigned char *pixels = osmesa_pixels(ws, &w, &h);
    mglx_show_frame(ws, pixels, w, h);
    return 0;
}

int mglx_redraw(int ws)
{
    /* A window whose picture could not be made when it opened, the
     * library not loaded for want of memory, makes it now: its drawing
     * fails for memory while it still cannot. */
    if (is_open(ws) && picture_short_of_memory[ws - 1] && !open_picture(ws))
        throw std::bad_alloc();
    return ruvgl_redraw(ws, osmesa_clear);
}

void set_window_background(int ws)
{
    if (!ruv_x.display || !ruv_x.windows[ws - 1])
        return;
    XSetWindowAttributes a{};
    a.background_pixel = a.backing_pixel = xwin_entry_pixel(ws, 0);
    XChangeWindowAttributes(ruv_x.display, ruv_x.windows[ws - 1], CWBackPixel | CWBackingPixel, &a);
}

void destroy(int ws)
{
    mglx_drop_pixmap(ws);
    osmesa_destroy(ws);
    if (ruv_x.gcs[ws - 1] && ruv_x.display)
        XFreeGC(ruv_x.display, ruv_x.gcs[ws - 1]);
    if (ruv_x.current_gc == ruv_x.gcs[ws - 1])
        ruv_x.current_gc = nullptr;
    ruv_x.gcs[ws - 1] = nullptr;
}

/* A window of Ruv's own.  A workstation whose window or picture cannot be
 * made is refused, and the engine goes on. */
int mglx_open(int ws, const char *, int)
{
    if (!is_open(ws) || !mw(ws))
        return 1;
    if (xwin_refused_under_xt("POpenWorkstation"))
        return 1;
    Display *d = xwin_display();
    XVisualInfo vi;
    Colormap cmap;
    RuvControlTable *off = offscreen();
    if (!d || !off || !xwin_choose_visual(d, &vi, &cmap)) {
        std::fprintf(stderr, "cannot create windows.\n");
        return 1;
    }
    ruv_window_mode = 2;
    store_cube();
    Window win = xwin_create_window(ws, vi.visual, vi.depth, cmap);
    if (!win) {
        std::fprintf(stderr, "cannot create windows.\n");
        return 1;
    }
    if (off->open(ws, nullptr, RUV_DRIVER_OFFSCREEN) != 0) {
        xwin_destroy_window(ws);
        return 1;
    }
    XGCValues v{};
    v.foreground = xwin_entry_pixel(ws, 1);
    v.background = xwin_entry_pixel(ws, 0);
    ruv_x.gcs[ws - 1] = XCreateGC(d, win, GCForeground | GCBackground, &v);
    ruv_x.current_gc = ruv_x.gcs[ws - 1];
    set_window_background(ws);
    return 0;
}

int mglx_close(int ws)
{
    if (wsl_is_closed(ws) == -1)
        return 0;
    if (xwin_refused_under_xt("PCloseWorkstation"))
        return 0;
    destroy(ws);
    xwin_destroy_window(ws);
    return 0;
}

int mglx_window_destroyed(int ws)
{
    if (mw(ws))
        destroy(ws);
    return 0;
}

int mglx_set_stereo(int ws, int)
{
    if (!is_open(ws) || !picture_current(ws))
        return 0;
    GLint stereo = 0;
    ruvgl->GetIntegerv(GL_STEREO, &stereo);
    if (stereo)
        std::printf("Alteration of the monitor is not enabled in Mesa\n");
    return 0;
}

int mglx_set_light_rep(int ws, int index, int type, int mode, int viewer_fixed, const float *color,
                       const float *direction, const float *position, const float *coefficients,
                       double exponent, double spread)
{
    picture_current(ws);
    return ruvgl_set_light_rep(ws, index, type, mode, viewer_fixed, color, direction, position,
                               coefficients, exponent, spread);
}

/* Saving and printing render the workstation at its own size through
 * the off-screen picture, whatever covers the window. */
int mglx_save_image(int ws, const char *name, const char *format, const char *banner)
{
    RuvControlTable *off = offscreen();
    return off ? off->save_image(ws, name, format, banner) : -1;
}

int mglx_print_image(int ws, const char *printer, const char *format, const char *banner,
                     int *result)
{
    RuvControlTable *off = offscreen();
    if (!off) {
        if (result)
            *result = -1;
        return -1;
    }
    return off->print_image(ws, printer, format, banner, result);
}

int mglx_put_image(int ws, const unsigned char *pixels, int width, int height)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    mglx_show_frame(ws, pixels, width, height);
    return 0;
}

int mglx_inquire_visual_info(Display *d, int, void **info)
{
    if (!d || !info)
        return 0;
    XVisualInfo vi;
    int screen = DefaultScreen(d);
    if (XMatchVisualInfo(d, screen, 24, TrueColor, &vi) ||
        XMatchVisualInfo(d, screen, 8, PseudoColor, &vi)) {
        int n = 0;
        XVisualInfo want{};
        want.visualid = vi.visualid;
        *info = XGetVisualInfo(d, VisualIDMask, &want, &n);
    }
    return 0;
}

int mglx_expose(int ws, int x, int y, int width, int height)
{
    MesaWindow *m = mw(ws);
    if (!m || !m->pixmap || !ruv_x.display || !ruv_x.windows[ws - 1] || !gc_of(ws))
        return 0;
    GC gc = gc_of(ws);
    XSetClipMask(ruv_x.display, gc, None);
    if (width <= 0 || height <= 0) {
        x = y = 0;
        width = m->pw;
        height = m->ph;
    }
    XCopyArea(ruv_x.display, m->pixmap, ruv_x.windows[ws - 1], gc, x, y,
              static_cast<unsigned>(width), static_cast<unsigned>(height), x, y);
    XFlush(ruv_x.display);
    return 0;
}

/* A resize that finds no room to draw leaves the window empty until the
 * next drawing. */
int mglx_resize(int ws)
{
    int w, h;
    if (wsl_get_size(ws, &w, &h) != 0)
        return 0;
    mglx_drop_pixmap(ws);
    try {
        if (ruv_workstations[ws - 1].renderer)
            ruv_workstations[ws - 1].renderer(ws);
    } catch (const std::bad_alloc &) {
    }
    return 0;
}

int mglx_invert_image(int ws)
{
    ruvgl_invert_image(ws);
    if (wsl_get_driver_type(ws) == RUV_DRIVER_MESA_WINDOW)
        set_window_background(ws);
    return 0;
}

int mglx_set_background(int ws, double r, double g, double b)
{
    ruvgl_set_background(ws, r, g, b);
    if (mw(ws))
        set_window_background(ws);
    return 0;
}

/* Immediate texts go into the frame and straight to the window: the next
 * exposure, which copies the back pixmap, takes them away. */
int immediate(int slot, int ws, int view, double x, double y, double z, const char *text,
              int color, double height, int halign, int valign)
{
    if (!is_open(ws) || !picture_current(ws))
        return 0;
    RuvTraversalContext ctx;
    RuvTslStack stack{};
    ruv_context_init(&ctx, &stack, ws);
    ruvgl->Disable(GL_FOG);
    ruv_immediate_text_elements(&ctx, &ruvgl_element_table, slot, view, x, y, z, text, color,
                                height, halign, valign);
    ruvgl->Finish();
    tsl_free(&stack);
    if (slot != RUV_SLOT_IMMEDIATE_ANNOT_TEXT3 && ruv_depth_cue.type != 0)
        ruvgl->Enable(GL_FOG);
    int w, h;
    const unsigned char *pixels = osmesa_pixels(ws, &w, &h);
    mglx_show_frame_only(ws, pixels, w, h);
    return 0;
}

int mglx_depth_at(int ws, int x, int y, double *depth)
{
    float z = 1;
    if (picture_current(ws))
        ruvgl->ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    if (depth)
        *depth = z;
    return 0;
}

}  // namespace

RuvControlTable *mglx_install(void)
{
    std::memset(&controls, 0, sizeof controls);
    /* Off-screen Mesa is loaded when a window is first opened.  Each slot
     * runs with the pictures in use. */
    ruvgl_init_elements();
    RuvControlTable &t = controls;
    t.open = OsmesaSlot<mglx_open>::call;
    t.close = OsmesaSlot<mglx_close>::call;
    t.end_frame = OsmesaSlot<mglx_end_frame>::call;
    t.redraw = OsmesaSlot<mglx_redraw>::call;
    t.set_attributes = OsmesaSlot<xwin_set_attributes_slot>::call;
    t.set_stereo = OsmesaSlot<mglx_set_stereo>::call;
    t.set_aspect = OsmesaSlot<xwin_set_aspect_slot>::call;
    t.set_banner = OsmesaSlot<xwin_set_banner_slot>::call;
    t.set_color_rep = OsmesaSlot<ruvgl_set_color_rep>::call;
    t.set_color_table = OsmesaSlot<ruvgl_set_color_table>::call;
    t.set_light_rep = OsmesaSlot<mglx_set_light_rep>::call;
    t.request_locator = OsmesaSlot<xwin_request_locator_slot>::call;
    t.save_image = OsmesaSlot<mglx_save_image>::call;
    t.print_image = OsmesaSlot<mglx_print_image>::call;
    t.put_image = OsmesaSlot<mglx_put_image>::call;
    t.immediate_annot_text3 = OsmesaSlot<ruv_immediate_annot_text3_slot<immediate>>::call;
    t.immediate_annot_text = OsmesaSlot<ruv_immediate_annot_text_slot<immediate>>::call;
    t.immediate_text = OsmesaSlot<ruv_immediate_text_slot<immediate>>::call;
    t.inquire_visual_info = OsmesaSlot<mglx_inquire_visual_info>::call;
    t.execute_structure = OsmesaSlot<ruvgl_execute_structure>::call;
    t.window_destroyed = OsmesaSlot<mglx_window_destroyed>::call;
    t.expose = OsmesaSlot<mglx_expose>::call;
    t.resize = OsmesaSlot<mglx_resize>::call;
    t.invert_image = OsmesaSlot<mglx_invert_image>::call;
    t.set_background = OsmesaSlot<mglx_set_background>::call;
    t.set_foreground = OsmesaSlot<ruvgl_set_foreground>::call;
    t.get_color = OsmesaSlot<ruvgl_get_color>::call;
    t.driver_changed = OsmesaSlot<ruvgl_driver_changed>::call;
    t.depth_at = OsmesaSlot<mglx_depth_at>::call;
    return &t;
}

/* ---- The RuvDraw widget's side (types 4 and 7) ----------------------------- */

int mglx_choose_visual(Widget w)
{
    RuvDrawPart *p = ruvdraw_part(w);
    Display *d = XtDisplay(w);
    int screen = XScreenNumberOfScreen(XtScreen(w));
    XVisualInfo vi;
    Colormap cmap;
    ruv_x.display = d;
    if (!xwin_choose_screen_visual(d, screen, &vi, &cmap)) {
        std::printf("RuvDraw: Requested visual not supported.\n");
        return -1;
    }
    int n = 0;
    XVisualInfo want{};
    want.visualid = vi.visualid;
    p->visual = XGetVisualInfo(d, VisualIDMask, &want, &n);
    w->core.colormap = cmap;
    w->core.depth = static_cast<Cardinal>(vi.depth);
    p->use_overlay = False;
    p->overlay_colormap = DefaultColormap(d, DefaultScreen(d));
    return p->visual ? 0 : -1;
}

void mglx_create_window(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes)
{
    RuvDrawPart *p = ruvdraw_part(w);
    Display *d = XtDisplay(w);
    int ws = p->iwkid;
    int type = p->selected_driver == RUV_DRIVER_XLIB ? RUV_DRIVER_XLIB : RUV_DRIVER_MESA_WINDOW;
    *mask |= CWColormap;
    attributes->colormap = w->core.colormap;
    XtCreateWindow(w, InputOutput, p->visual->visual, *mask, attributes);
    RuvDrawOpenWorkstation(w, type);
    if (wsl_is_closed(ws) != 0)
        return;
    /* The off-screen picture exists for both types: the viewer switches a
     * window between them. */
    open_picture(ws);
    if (type == RUV_DRIVER_XLIB)
        x11_init_color_table(ws);
    else
        store_cube();
    set_window_background(ws);
    XGCValues v{};
    v.foreground = xwin_entry_pixel(ws, 1);
    v.background = xwin_entry_pixel(ws, 0);
    ruv_x.gcs[ws - 1] = XCreateGC(d, XtWindow(w), GCForeground | GCBackground, &v);
    ruv_x.current_gc = ruv_x.gcs[ws - 1];
    p->draw_gc = ruv_x.gcs[ws - 1];
    p->overlay_window = XtWindow(w);
    ruv_x.cursor_windows[ws - 1] = XtWindow(w);
    XGCValues b{};
    b.function = GXxor;
    b.foreground = 255;
    b.background = BlackPixel(d, DefaultScreen(d));
    b.line_width = 0;
    p->band_gc = XCreateGC(d, XtWindow(w), GCFunction | GCForeground | GCBackground | GCLineWidth, &b);
    XDefineCursor(d, XtWindow(w), p->cursor);
    if (type == RUV_DRIVER_MESA_WINDOW && !picture_short_of_memory[ws - 1])
        osmesa_clear(ws);
}

int mglx_rubber_band_pixel(int ws, int x, int y, XColor *color, unsigned long *pixel, float *r,
                           float *g, float *b)
{
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    if (x == -1 && y == -1) {
        *r = t->red[1];
        *g = t->green[1];
        *b = t->blue[1];
        return 2;
    }
    unsigned long under = t->packed[0];
    Window win = ws >= 1 && ws <= RUV_MAX_WORKSTATIONS ? ruv_x.windows[ws - 1] : None;
    if (win && ruv_x.display) {
        XImage *im = XGetImage(ruv_x.display, win, x, y, 1, 1, 0xffffff, ZPixmap);
        if (im) {
            under = XGetPixel(im, 0, 0);
            XDestroyImage(im);
        }
    }
    color->pixel = under;
    unsigned long bg = xwin_entry_pixel(ws, 0), fg = xwin_entry_pixel(ws, 1);
    *pixel = under != bg && under == fg ? bg : fg;
    return 1;
}
