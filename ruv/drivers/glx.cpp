/*
 * Driver 9: the system's OpenGL through GLX into an X window, double
 * buffered, one context per workstation.  The GL renderer calls the system
 * library through its own table (glXGetProcAddressARB), so off-screen Mesa
 * lives beside it in the process.
 */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_offscreen.h"
#include "ruv/drivers/gl_threads.h"
#include "ruv/drivers/gl_render.h"
#include "ruv/drivers/xdrivers.h"
#include "ruv/RuvDrawP.h"
#include "ruv/ruvdraw.h"

namespace {

GLXContext contexts[RUV_MAX_WORKSTATIONS];
RuvControlTable controls;
bool probe_done = false;

/* While a save reads the frame, the frame is not swapped in. */
std::vector<unsigned char> *reading = nullptr;
int reading_w = 0, reading_h = 0;

/* The probe child's time to answer, in tenths of a second. */
const int PROBE_TENTHS = 50;

int LIST1[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
               GLX_DEPTH_SIZE, 1, None};
int LIST2[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4, GLX_BLUE_SIZE, 4,
               GLX_DEPTH_SIZE, 1, None};
int LIST3[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};

bool valid(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS;
}

bool is_open(int ws)
{
    return wsl_is_closed(ws) == 0;
}

/* The first GLX call on a display loads the GL driver, whose renderer
 * reads its thread count then (gl_threads.h). */
void fit_render_threads()
{
    static bool fitted = false;
    if (!fitted)
        gl_fit_render_threads(GL_GLX_START_BYTES);
    fitted = true;
}

XVisualInfo *choose_visual(Display *d, int screen)
{
    fit_render_threads();
    for (int *list : {LIST1, LIST2, LIST3})
        if (XVisualInfo *vi = ruv_library_call(glXChooseVisual, d, screen, list))
            return vi;
    return nullptr;
}

/* A context for the visual on the display, or null.  A server that
 * refuses it answers with an X error (one that takes no indirect contexts,
 * when the library is made to ask for one): caught here, it is a refusal
 * like any other, and Xlib's own handler does not end the program. */
bool context_refused = false;

int note_refusal(Display *, XErrorEvent *)
{
    context_refused = true;
    return 0;
}

GLXContext create_context(Display *d, XVisualInfo *vi)
{
    XSync(d, False);
    context_refused = false;
    XErrorHandler previous = XSetErrorHandler(note_refusal);
    GLXContext c = ruv_library_call(glXCreateContext, d, vi, nullptr, True);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (context_refused && c) {
        ruv_library_call(glXDestroyContext, d, c);
        c = nullptr;
    }
    return c;
}

bool has_glx(Display *d)
{
    fit_render_threads();
    int error_base, event_base;
    return d && ruv_library_call(glXQueryExtension, d, &error_base, &event_base);
}

/* The probe child's body: a direct context on a connection of its own.
 * 0 when it could be made. */
int make_direct_context(const char *display_name)
{
    Display *own = XOpenDisplay(display_name);
    if (!own)
        return 1;
    XVisualInfo *vi = choose_visual(own, DefaultScreen(own));
    GLXContext c = vi ? create_context(own, vi) : nullptr;
    return c ? 0 : 1;
}

/* Once per process: a child tries a direct context; when it fails (or
 * crashes), direct rendering is turned off for the library.  A child that
 * has not answered in its time has shown nothing: on a loaded machine
 * loading the library and opening a connection can take that long, and
 * direct rendering is left as it is. */
void probe_direct(Display *d)
{
    if (probe_done)
        return;
    probe_done = true;
    std::string name = DisplayString(d);
    if (glx_probe_child(make_direct_context, name.c_str(), PROBE_TENTHS) == 1)
        putenv(const_cast<char *>("GLFORCEDIRECT=no"));
}

Window window_of(int ws)
{
    return valid(ws) ? ruv_x.windows[ws - 1] : None;
}

/* 0 when made current (or without a context, after the message); 1 when
 * GLX refused. */
int glx_make_current(int ws)
{
    if (!valid(ws) || !contexts[ws - 1]) {
        std::fprintf(stderr, "The GLXContext problem has bitten us.\n");
        if (valid(ws))
            ruv_x.current_window = window_of(ws);
        return 0;
    }
    const RuvGL *gl = ruvgl_glx_functions();
    /* After an off-screen context the GLX one is released and bound again,
     * or GLX keeps its old binding (see gl_api.h). */
    if (ruvgl != gl)
        ruv_library_call(glXMakeCurrent, ruv_x.display, None, nullptr);
    if (!ruv_library_call(glXMakeCurrent, ruv_x.display, window_of(ws), contexts[ws - 1]))
        return 1;
    ruvgl_bind(gl);
    ruv_x.current_window = window_of(ws);
    return 0;
}

bool glx_clear(int ws)
{
    if (!is_open(ws) || !contexts[ws - 1] || glx_make_current(ws) != 0)
        return false;
    int w = 0, h = 0;
    wsl_get_size(ws, &w, &h);
    ruvgl_clear(ws, w, h);
    return true;
}

void glx_destroy(int ws)
{
    if (!valid(ws))
        return;
    if (contexts[ws - 1] && ruv_x.display) {
        if (ruv_library_call(glXGetCurrentContext) == contexts[ws - 1])
            ruv_library_call(glXMakeCurrent, ruv_x.display, None, nullptr);
        ruv_library_call(glXDestroyContext, ruv_x.display, contexts[ws - 1]);
    }
    contexts[ws - 1] = nullptr;
}

/* ---- Control slots ------------------------------------------------------- */

int glx_end_frame(int ws)
{
    if (!ruv_x.display)
        return 0;
    if (reading) {
        ruvgl->Finish();
        ruvgl->PixelStorei(GL_PACK_ALIGNMENT, 1);
        ruvgl->ReadBuffer(GL_BACK);
        reading->assign(static_cast<std::size_t>(reading_w) * reading_h * 4, 0);
        ruvgl->ReadPixels(0, 0, reading_w, reading_h, GL_RGBA, GL_UNSIGNED_BYTE, reading->data());
        return 0;
    }
    Window win = ruv_x.current_window ? ruv_x.current_window : window_of(ws);
    if (win)
        ruv_library_call(glXSwapBuffers, ruv_x.display, win);
    XFlush(ruv_x.display);
    return 0;
}

int glx_redraw(int ws)
{
    return ruvgl_redraw(ws, glx_clear);
}

/* An exposure that finds no room to draw leaves the window as it was: the
 * next drawing tries again. */
int glx_expose(int ws, int, int, int, int)
{
    try {
        return glx_redraw(ws);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

/* A window of Ruv's own with a context of its own.  Refused, and the
 * engine goes on, when the server has no GLX or no visual. */
int glx_open(int ws, const char *, int)
{
    if (!is_open(ws) || !valid(ws))
        return 1;
    if (xwin_refused_under_xt("POpenWorkstation"))
        return 1;
    Display *d = xwin_display();
    if (!has_glx(d)) {
        std::printf("RuvDraw: GLX is not supported.\n");
        return 1;
    }
    XVisualInfo *vi = choose_visual(d, DefaultScreen(d));
    if (!vi) {
        std::printf("RuvDraw: Requested visual not supported.\n");
        return 1;
    }
    probe_direct(d);
    ruv_window_mode = 2;
    ruv_x.visual = vi->visual;
    ruv_x.depth = vi->depth;
    ruv_x.color_index = vi->red_mask == 0 && vi->green_mask == 0 && vi->blue_mask == 0;
    if (!ruv_x.color_index)
        x11_init_pixel_format(d, vi->visual);
    Colormap cmap = xwin_window_colormap(d, RootWindow(d, vi->screen), vi->visual);
    Window win = xwin_create_window(ws, vi->visual, vi->depth, cmap);
    glx_destroy(ws);
    contexts[ws - 1] = win ? create_context(d, vi) : nullptr;
    XFree(vi);
    if (!win || !contexts[ws - 1]) {
        std::fprintf(stderr, "cannot create windows.\n");
        glx_destroy(ws);
        xwin_destroy_window(ws);
        return 1;
    }
    glx_make_current(ws);
    ruvgl_init_color_table(ws);
    glx_clear(ws);
    ruv_library_call(glXSwapBuffers, d, win);
    return 0;
}

int glx_close(int ws)
{
    if (!valid(ws))
        return 0;
    if (xwin_refused_under_xt("PCloseWorkstation"))
        return 0;
    glx_destroy(ws);
    xwin_destroy_window(ws);
    return 0;
}

int glx_window_destroyed(int ws)
{
    glx_destroy(ws);
    return 0;
}

int glx_set_stereo(int ws, int)
{
    if (!is_open(ws) || !contexts[ws - 1] || glx_make_current(ws) != 0)
        return 0;
    GLint stereo = 0;
    ruvgl->GetIntegerv(GL_STEREO, &stereo);
    if (stereo)
        std::printf("Alteration of the monitor is not enabled in OpenGL\n");
    return 0;
}

int glx_set_light_rep(int ws, int index, int type, int mode, int viewer_fixed, const float *color,
                      const float *direction, const float *position, const float *coefficients,
                      double exponent, double spread)
{
    if (valid(ws) && contexts[ws - 1])
        glx_make_current(ws);
    return ruvgl_set_light_rep(ws, index, type, mode, viewer_fixed, color, direction, position,
                               coefficients, exponent, spread);
}

/* The workstation drawn anew at its own size into the back buffer and read
 * from there: what covers the window does not reach the picture.  Empty
 * when it cannot be drawn. */
std::vector<unsigned char> render_frame(int ws, int *w, int *h)
{
    std::vector<unsigned char> pixels;
    wsl_get_size(ws, w, h);
    if (!contexts[ws - 1] || *w < 1 || *h < 1)
        return pixels;
    /* Read into no vector once the frame ends, however it ends. */
    struct Reading {
        explicit Reading(std::vector<unsigned char> *into) { reading = into; }
        ~Reading() { reading = nullptr; }
    } into(&pixels);
    reading_w = *w;
    reading_h = *h;
    glx_redraw(ws);
    return pixels;
}

std::vector<unsigned char> glx_picture(int ws, RuvImageInfo *info, int *bottom_up)
{
    int w, h;
    std::vector<unsigned char> pixels = render_frame(ws, &w, &h);
    osmesa_image_info(w, h, info);
    *bottom_up = 1;
    return pixels;
}

int glx_save_image(int ws, const char *name, const char *format, const char *banner)
{
    return ruv_screen_save_image(ws, name, format, banner, glx_picture);
}

int glx_print_image(int ws, const char *printer, const char *format, const char *banner,
                    int *result)
{
    return ruv_screen_print_image(ws, printer, format, banner, result, glx_picture);
}

int glx_inquire_visual_info(Display *d, int screen, void **info)
{
    static XVisualInfo *kept = nullptr;
    static bool done = false;
    if (!done && d) {
        done = true;
        kept = choose_visual(d, screen);
    }
    if (info)
        *info = kept;
    return 0;
}

int glx_depth_at(int ws, int x, int y, double *depth)
{
    float z = 1;
    if (valid(ws) && contexts[ws - 1] && glx_make_current(ws) == 0)
        ruvgl->ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    if (depth)
        *depth = z;
    return 0;
}

int glx_resize(int) { return 0; }

/* Immediate texts go into the front buffer at once, nothing stored. */
int immediate(int slot, int ws, int view, double x, double y, double z, const char *text,
              int color, double height, int halign, int valign)
{
    if (!is_open(ws) || !valid(ws) || !contexts[ws - 1] || glx_make_current(ws) != 0)
        return 0;
    RuvTraversalContext ctx;
    RuvTslStack stack{};
    ruv_context_init(&ctx, &stack, ws);
    if (slot != RUV_SLOT_IMMEDIATE_ANNOT_TEXT3)
        ruvgl->Disable(GL_FOG);
    ruvgl->DrawBuffer(GL_FRONT);
    ruv_immediate_text_elements(&ctx, &ruvgl_element_table, slot, view, x, y, z, text, color,
                                height, halign, valign);
    ruvgl->DrawBuffer(GL_BACK);
    ruvgl->Flush();
    XFlush(ruv_x.display);
    tsl_free(&stack);
    if (slot != RUV_SLOT_IMMEDIATE_ANNOT_TEXT3 && ruv_depth_cue.type != 0)
        ruvgl->Enable(GL_FOG);
    return 0;
}

}  // namespace

int glx_probe_child(int (*child)(const char *arg), const char *arg, int tenths)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        signal(SIGABRT, [](int) { _exit(1); });
        close(1);
        close(2);
        _exit(child(arg) == 0 ? 0 : 1);
    }
    int status = 0;
    for (int t = 0;; t++) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        if (r < 0 && errno != EINTR)
            return -1;
        if (t >= tenths) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        usleep(100000);
    }
}

RuvControlTable *glx_install(void)
{
    std::memset(&controls, 0, sizeof controls);
    ruvgl_init_elements();
    if (!ruvgl_glx_functions())
        return nullptr;
    RuvControlTable &t = controls;
    t.open = glx_open;
    t.close = glx_close;
    t.end_frame = glx_end_frame;
    t.redraw = glx_redraw;
    t.set_attributes = xwin_set_attributes_slot;
    t.set_stereo = glx_set_stereo;
    t.set_aspect = xwin_set_aspect_slot;
    t.set_banner = xwin_set_banner_slot;
    t.set_color_rep = ruvgl_set_color_rep;
    t.set_color_table = ruvgl_set_color_table;
    t.set_light_rep = glx_set_light_rep;
    t.request_locator = xwin_request_locator_slot;
    t.save_image = glx_save_image;
    t.print_image = glx_print_image;
    t.immediate_annot_text3 = ruv_immediate_annot_text3_slot<immediate>;
    t.immediate_annot_text = ruv_immediate_annot_text_slot<immediate>;
    t.immediate_text = ruv_immediate_text_slot<immediate>;
    t.inquire_visual_info = glx_inquire_visual_info;
    t.execute_structure = ruvgl_execute_structure;
    t.window_destroyed = glx_window_destroyed;
    t.expose = glx_expose;
    t.resize = glx_resize;
    t.invert_image = ruvgl_invert_image;
    t.set_background = ruvgl_glx_set_background;
    t.set_foreground = ruvgl_glx_set_foreground;
    t.get_color = ruvgl_glx_get_color;
    t.driver_changed = ruvgl_driver_changed;
    t.depth_at = glx_depth_at;
    return &t;
}

/* ---- The RuvDraw widget's side -------------------------------------------- */

int glx_choose_visual(Widget w)
{
    RuvDrawPart *p = ruvdraw_part(w);
    Display *d = XtDisplay(w);
    int screen = XScreenNumberOfScreen(XtScreen(w));
    XVisualInfo *vi = choose_visual(d, screen);
    if (!vi) {
        std::printf("RuvDraw: Requested visual not supported.\n");
        return -1;
    }
    int ws = p->iwkid;
    if (!contexts[ws - 1]) {
        if (!has_glx(d)) {
            std::printf("RuvDraw: GLX is not supported.\n");
            XFree(vi);
            return -1;
        }
        probe_direct(d);
        contexts[ws - 1] = create_context(d, vi);
        if (!contexts[ws - 1]) {
            std::printf("RuvDraw: GLX is not supported.\n");
            XFree(vi);
            return -1;
        }
    }
    w->core.colormap = xwin_window_colormap(d, RootWindow(d, vi->screen), vi->visual);
    w->core.depth = static_cast<Cardinal>(vi->depth);
    p->visual = vi;
    /* No overlay planes are offered by the servers Ruv runs on: the bands
     * are drawn into the window itself. */
    p->use_overlay = False;
    p->overlay_colormap = DefaultColormap(d, screen);
    ruv_x.display = d;
    ruv_x.visual = vi->visual;
    ruv_x.depth = vi->depth;
    ruv_x.color_index = vi->red_mask == 0 && vi->green_mask == 0 && vi->blue_mask == 0;
    if (!ruv_x.color_index)
        x11_init_pixel_format(d, vi->visual);
    return 0;
}

void glx_create_window(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes)
{
    RuvDrawPart *p = ruvdraw_part(w);
    Display *d = XtDisplay(w);
    *mask |= CWColormap;
    *mask &= ~static_cast<XtValueMask>(CWBackPixel);
    attributes->colormap = w->core.colormap;
    XtCreateWindow(w, InputOutput, p->visual->visual, *mask, attributes);
    p->overlay_window = XtWindow(w);
    int ws = p->iwkid;
    ruv_x.windows[ws - 1] = XtWindow(w);
    glx_make_current(ws);
    XDefineCursor(d, XtWindow(w), p->cursor);
    RuvDrawOpenWorkstation(w, RUV_DRIVER_GLX);
    ruv_library_call(glXSwapBuffers, d, XtWindow(w));
    ruvgl_init_color_table(ws);
    glx_clear(ws);
    Window overlay = p->overlay_window;
    XSetWMColormapWindows(d, XtWindow(w), &overlay, 1);
    XColor c{};
    c.pixel = p->foreground;
    XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
    c.flags = DoRed | DoGreen | DoBlue;
    unsigned long cell = 0, planes = 0;
    if (XAllocColorCells(d, p->overlay_colormap, False, &planes, 0, &cell, 1)) {
        c.pixel = cell;
        XStoreColor(d, p->overlay_colormap, &c);
        p->cell_flag = 1;
    } else {
        XAllocColor(d, p->overlay_colormap, &c);
        p->cell_flag = 0;
    }
    XGCValues v{};
    v.function = GXxor;
    v.foreground = c.pixel;
    v.background = 0;
    p->band_gc = XCreateGC(d, p->overlay_window, GCFunction | GCForeground | GCBackground, &v);
}

int glx_rubber_band_pixel(int ws, int x, int y, XColor *color, unsigned long *pixel, float *r,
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
    Window win = window_of(ws);
    if (win && ruv_x.display) {
        XImage *im = XGetImage(ruv_x.display, win, x, y, 1, 1, 0xffffff, ZPixmap);
        if (im) {
            under = XGetPixel(im, 0, 0);
            XDestroyImage(im);
        }
    }
    color->pixel = under;
    unsigned long bg = x11_float_rgb_to_pixel(t->red[0], t->green[0], t->blue[0]);
    unsigned long fg = x11_float_rgb_to_pixel(t->red[1], t->green[1], t->blue[1]);
    *pixel = under != bg && under == fg ? bg : fg;
    return 1;
}
