/*
 * Driver 8: workstations drawn by off-screen Mesa into memory, and their
 * pictures saved and printed through the image writers.
 */
#include "ruv/drivers/gl_offscreen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ruv/drivers/gl_api.h"
#include "ruv/drivers/gl_library.h"
#include "ruv/drivers/gl_render.h"
#include "ruv/drivers/gl_threads.h"
#include "ruv/drivers/huge_map.h"
#include "ruv/drivers/osmesa_lib.h"
#include "ruv/drivers/ps_vector.h"

namespace {

struct OSMesaBuffer {
    unsigned char *buffer;   /* width x height pixels of R, G, B, A, bottom row first */
    int width, height;       /* the size the buffer was made for */
    OSMesaContext context;   /* holds the depth buffer too */
    bool given_back;         /* context and buffer freed for room: made again, and drawn, when next used */
    bool mapped;             /* the buffer lies in a mapping of its own (huge_map.h) */
};

/* Slots of the drivers drawing into the pictures under way. */
int in_use = 0;

OSMesaBuffer buffers[RUV_MAX_WORKSTATIONS];
RuvControlTable controls;

/* The context and buffer of the workstation closed last, kept for the next
 * one opened at their size: a picture saved at a time opens and closes a
 * workstation each time, and a context made anew gathers its drawing code
 * and its pictures' memory anew.  Only pictures of up to SPARE_PIXELS are
 * kept. */
OSMesaBuffer spare;
const long SPARE_PIXELS = 2048L * 2048L;

/* Bytes of one pixel of the buffer. */
const int PIXEL_BYTES = 4;

/* The masks of R, G, B, A bytes read as one big-endian 32-bit word. */
const unsigned long RED_MASK = 0xff000000UL;
const unsigned long GREEN_MASK = 0xff0000UL;
const unsigned long BLUE_MASK = 0xff00UL;

OSMesaBuffer *buffer_of(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS ? &buffers[ws - 1] : nullptr;
}

bool is_open(int ws)
{
    return wsl_is_closed(ws) == 0;
}

int max_size(int which)
{
    GLint value = 0;
    osmesa_lib()->GetIntegerv(which, &value);
    return value;
}

/* The pixels of a buffer given back. */
void free_pixels(OSMesaBuffer *b)
{
    if (b->mapped)
        ruv_unmap_huge(b->buffer, static_cast<std::size_t>(b->width) * static_cast<std::size_t>(b->height) * PIXEL_BYTES);
    else
        std::free(b->buffer);
    b->buffer = nullptr;
    b->mapped = false;
}

/* A zero-filled buffer for the workstation's current size; false (and
 * no buffer) when the size is empty, beyond what Mesa draws, or memory
 * runs out.  A picture of a huge page or more is mapped on its own
 * (huge_map.h), where the address space allows it. */
bool allocate(OSMesaBuffer *b, int ws)
{
    free_pixels(b);
    b->width = b->height = 0;
    int w = 0, h = 0;
    wsl_get_size(ws, &w, &h);
    if (w < 1 || h < 1 || w > max_size(OSMESA_MAX_WIDTH) || h > max_size(OSMESA_MAX_HEIGHT))
        return false;
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * PIXEL_BYTES;
    if (bytes >= RUV_HUGE_PAGE) {
        b->buffer = static_cast<unsigned char *>(ruv_map_huge(bytes));
        b->mapped = b->buffer != nullptr;
    }
    if (!b->buffer)
        b->buffer = static_cast<unsigned char *>(std::calloc(bytes, 1));
    if (!b->buffer) {
        ruv_set_open_short_of_memory(1);
        return false;
    }
    b->width = w;
    b->height = h;
    return true;
}

void free_buffer(OSMesaBuffer *b)
{
    if (b->context)
        osmesa_lib()->DestroyContext(b->context);
    free_pixels(b);
    *b = OSMesaBuffer();
}

/* The address space of the process, in bytes; 0 when it cannot be told.
 * Takes no memory. */
std::size_t address_space(void)
{
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/* A picture given back made again, blank, at the workstation's size; it
 * had been made before, so failing now is for want of memory
 * (std::bad_alloc, the picture still given back). */
void remake(OSMesaBuffer *b, int ws)
{
    if (ruvgl_osmesa_functions())
        b->context = osmesa_lib()->CreateContext(OSMESA_RGBA, nullptr);
    if (!b->context || !allocate(b, ws)) {
        free_buffer(b);
        b->given_back = true;
        throw std::bad_alloc();
    }
    b->given_back = false;
}

/* No context of the library current any more: the dispatch the GL
 * libraries may share points at none of those about to be freed. */
void unbind_all(void)
{
    if (osmesa_lib_loaded())
        osmesa_lib()->MakeCurrent(nullptr, nullptr, 0, 0, 0);
}

bool bind(OSMesaBuffer *b)
{
    if (!b->context || !b->buffer ||
        !osmesa_lib()->MakeCurrent(b->context, b->buffer, GL_UNSIGNED_BYTE, b->width, b->height))
        return false;
    ruvgl_bind(ruvgl_osmesa_functions());
    return true;
}

/* ---- Control slots ------------------------------------------------------- */

int osmesa_open(int ws, const char *, int)
{
    OSMesaBuffer *b = buffer_of(ws);
    if (!is_open(ws) || !b)
        return 1;
    osmesa_destroy(ws);
    int w = 0, h = 0;
    wsl_get_size(ws, &w, &h);
    if (spare.context && spare.width == w && spare.height == h) {
        *b = spare;
        spare = OSMesaBuffer();
    } else {
        try {
            if (ruvgl_osmesa_functions())
                b->context = osmesa_lib()->CreateContext(OSMESA_RGBA, nullptr);
        } catch (const std::bad_alloc &) {
            /* The library could not be loaded for want of memory. */
            ruv_set_open_short_of_memory(1);
            return 1;
        }
    }
    if (!b->context || (!b->buffer && !allocate(b, ws)) || !bind(b)) {
        free_buffer(b);
        ruv_error("POpenWorkstation", "cannot make the off-screen picture");
        return 1;
    }
    ruvgl_init_color_table(ws);
    osmesa_clear(ws);
    return 0;
}

int osmesa_close(int ws)
{
    osmesa_destroy(ws);
    return 0;
}

int osmesa_end_frame(int)
{
    /* The picture reaches the buffer when the frame is finished. */
    if (ruvgl)
        ruvgl->Finish();
    return 0;
}

int osmesa_redraw(int ws)
{
    return ruvgl_redraw(ws, osmesa_clear);
}

int osmesa_expose(int ws, int, int, int, int)
{
    return osmesa_redraw(ws);
}

int osmesa_set_attributes(int ws, int, int, int, int, const char *)
{
    return wsl_is_closed(ws);
}

int osmesa_set_aspect(int ws, int)
{
    return wsl_is_closed(ws);
}

int osmesa_get_frame_zbuffer(int ws, unsigned char **color, void **depth)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    OSMesaBuffer *b = buffer_of(ws);
    if (color)
        *color = nullptr;
    if (depth)
        *depth = nullptr;
    if (b && b->given_back)
        osmesa_redraw(ws);
    if (!bind(b))
        return 0;
    ruvgl->Finish();
    GLint w = 0, h = 0, bytes = 0;
    void *z = nullptr;
    GLboolean has_depth = osmesa_lib()->GetDepthBuffer(b->context, &w, &h, &bytes, &z);
    if (color)
        *color = b->buffer;
    if (depth)
        *depth = has_depth ? z : nullptr;
    return has_depth ? 1 : 0;
}

// The depth (0..1) of the last frame at pixel (x, y), y counted upwards
// as GL counts it.
int osmesa_depth_at(int ws, int x, int y, double *depth)
{
    float z = 1;
    OSMesaBuffer *b = buffer_of(ws);
    if (wsl_is_closed(ws) == 0 && b && b->given_back)
        osmesa_redraw(ws);
    if (wsl_is_closed(ws) == 0 && bind(b))
        ruvgl->ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &z);
    if (depth)
        *depth = z;
    return 0;
}

int osmesa_set_light_rep(int ws, int index, int type, int mode, int viewer_fixed,
                         const float *color, const float *direction, const float *position,
                         const float *coefficients, double exponent, double spread)
{
    osmesa_make_current(ws);
    return ruvgl_set_light_rep(ws, index, type, mode, viewer_fixed, color, direction, position,
                               coefficients, exponent, spread);
}

int osmesa_request_locator(int ws, int *status, int *view, float *x, float *y)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (status) *status = 0;
    if (view) *view = 0;
    if (x) *x = 0;
    if (y) *y = 0;
    ruv_error("PRequestLocator", "no locator while software rendering a pixmap");
    return 0;
}

bool known_format(const char *format)
{
    static const char *const FORMATS[] = {"ps", "tif", "rgb", "ppm"};
    for (const char *f : FORMATS)
        if (format && std::strcmp(format, f) == 0)
            return true;
    return false;
}

/* The current picture: the workstation redrawn, then its buffer. */
const unsigned char *redrawn(int ws, RuvImageInfo *info)
{
    PUpdateWorkstation(ws, 0);
    int w, h;
    const unsigned char *pixels = osmesa_pixels(ws, &w, &h);
    if (pixels)
        osmesa_image_info(w, h, info);
    return pixels;
}

bool is_vector(const char *format)
{
    return format && std::strcmp(format, "vps") == 0;
}

/* "vps" draws the workstation as vector PostScript; the raster formats
 * redraw it and write its picture.  A format the writers do not know is a
 * failure, and nothing is drawn for it. */
int osmesa_save_image(int ws, const char *name, const char *format, const char *banner)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (is_vector(format)) {
        const RuvGLColorTable *t = ruvgl_color_table(ws);
        return ps_write_vector(ws, name, banner, t->red, t->green, t->blue);
    }
    if (!known_format(format))
        return RUV_UNKNOWN_FORMAT;
    RuvImageInfo info;
    const unsigned char *pixels = redrawn(ws, &info);
    if (!pixels)
        return -1;
    return ruv_write_image(format, name, banner, pixels, 1, &info, nullptr);
}

/* Only "ps" and "vps" are printed. */
int osmesa_print_image(int ws, const char *printer, const char *format, const char *banner,
                       int *result)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0) {
        if (result)
            *result = -1;
        return closed;
    }
    int r = RUV_UNKNOWN_FORMAT;
    if (is_vector(format)) {
        const RuvGLColorTable *t = ruvgl_color_table(ws);
        r = ps_print_vector(ws, printer, banner, t->red, t->green, t->blue);
    } else if (format && std::strcmp(format, "ps") == 0) {
        RuvImageInfo info;
        const unsigned char *pixels = redrawn(ws, &info);
        r = pixels ? ps_print_image(printer, banner, pixels, 1, &info, nullptr) : -1;
    }
    if (result)
        *result = r;
    return r;
}

int osmesa_window_destroyed(int ws)
{
    osmesa_destroy(ws);
    return 0;
}

int osmesa_resize_slot(int ws)
{
    osmesa_resize(ws);
    return 0;
}

}  // namespace

void osmesa_max_size(int *width, int *height)
{
    bool have;
    try {
        have = osmesa_lib() != nullptr;
    } catch (const std::bad_alloc &) {
        have = false;  /* not loaded for want of memory: no size to tell */
    }
    *width = have ? max_size(OSMESA_MAX_WIDTH) : 0;
    *height = have ? max_size(OSMESA_MAX_HEIGHT) : 0;
}

bool osmesa_make_current(int ws)
{
    const OsmesaInUse in_use_here;
    OSMesaBuffer *b = buffer_of(ws);
    if (b && b->given_back && is_open(ws))
        remake(b, ws);
    if (!b || !b->context) {
        std::fprintf(stderr, "The OSMesaContext problem has bitten us.\n");
        return false;
    }
    return bind(b);
}

bool osmesa_clear(int ws)
{
    const OsmesaInUse in_use_here;
    if (!is_open(ws) || !osmesa_make_current(ws))
        return false;
    OSMesaBuffer *b = buffer_of(ws);
    int w = 0, h = 0;
    wsl_get_size(ws, &w, &h);
    if (w != b->width || h != b->height) {
        osmesa_resize(ws);
        if (!osmesa_make_current(ws))
            return false;
    }
    ruvgl_clear(ws, w, h);
    return true;
}

/* The context is made anew with the buffer: once a context's depth buffer
 * was handed out (PGetFrameZBuffer), binding it to a larger buffer makes
 * OSMesa write past its own depth storage.  Every frame sets the whole GL
 * state, so nothing of the old context is missed. */
void osmesa_resize(int ws)
{
    const OsmesaInUse in_use_here;
    OSMesaBuffer *b = buffer_of(ws);
    if (!b || !b->context)
        return;
    osmesa_lib()->DestroyContext(b->context);
    b->context = osmesa_lib()->CreateContext(OSMESA_RGBA, nullptr);
    if (!b->context || !allocate(b, ws) || !bind(b))
        osmesa_destroy(ws);
}

void osmesa_destroy(int ws)
{
    const OsmesaInUse in_use_here;
    OSMesaBuffer *b = buffer_of(ws);
    if (!b)
        return;
    b->given_back = false;
    if (b->context && b->buffer && static_cast<long>(b->width) * b->height <= SPARE_PIXELS) {
        free_buffer(&spare);
        spare = *b;
        *b = OSMesaBuffer();
        return;
    }
    free_buffer(b);
}

OsmesaInUse::OsmesaInUse()
{
    in_use++;
}

OsmesaInUse::~OsmesaInUse()
{
    in_use--;
}

std::size_t ruv_release_offscreen(void)
{
    if (in_use > 0 || ruv_in_drawing_library() || osmesa_lib_inherited())
        return 0;
    const std::size_t before = address_space();
    bool freed = false, windows_hold = false;
    unbind_all();
    if (spare.context || spare.buffer) {
        free_buffer(&spare);
        freed = true;
    }
    for (int ws = 1; ws <= RUV_MAX_WORKSTATIONS; ws++) {
        OSMesaBuffer &b = buffers[ws - 1];
        if (!b.context && !b.buffer)
            continue;
        const bool open = is_open(ws);
        if (open && wsl_get_driver_type(ws) != RUV_DRIVER_OFFSCREEN) {
            windows_hold = windows_hold || b.context;
            continue;
        }
        free_buffer(&b);
        b.given_back = open;
        freed = true;
    }
    if (!windows_hold && osmesa_lib_unload()) {
        /* The stacks of its threads that the C library kept go too. */
        gl_give_back_thread_stacks();
        freed = true;
    }
    const std::size_t after = address_space();
    if (!freed)
        return 0;
    return before > after ? before - after : 1;
}

void osmesa_close_all(void)
{
    if (osmesa_lib_inherited())
        return;
    unbind_all();
    free_buffer(&spare);
    for (OSMesaBuffer &b : buffers)
        free_buffer(&b);
    osmesa_lib_unload();
}

const unsigned char *osmesa_pixels(int ws, int *width, int *height)
{
    const OSMesaBuffer *b = buffer_of(ws);
    const unsigned char *pixels = b ? b->buffer : nullptr;
    *width = pixels ? b->width : 0;
    *height = pixels ? b->height : 0;
    return pixels;
}

void osmesa_image_info(int width, int height, RuvImageInfo *info)
{
    std::memset(info, 0, sizeof *info);
    info->width = width;
    info->height = height;
    info->byte_order = 1;
    info->bitmap_unit = 32;
    info->bitmap_bit_order = 1;
    info->bitmap_pad = 32;
    info->depth = 24;
    info->bytes_per_line = PIXEL_BYTES * width;
    info->bits_per_pixel = 32;
    info->red_mask = RED_MASK;
    info->green_mask = GREEN_MASK;
    info->blue_mask = BLUE_MASK;
}

RuvControlTable *osmesa_install(void)
{
    std::memset(&controls, 0, sizeof controls);
    /* The library is loaded when a picture is first opened. */
    ruvgl_init_elements();
    /* Each slot runs with the pictures in use. */
    RuvControlTable &t = controls;
    t.open = OsmesaSlot<osmesa_open>::call;
    t.close = OsmesaSlot<osmesa_close>::call;
    t.end_frame = OsmesaSlot<osmesa_end_frame>::call;
    t.redraw = OsmesaSlot<osmesa_redraw>::call;
    t.set_attributes = OsmesaSlot<osmesa_set_attributes>::call;
    t.set_aspect = OsmesaSlot<osmesa_set_aspect>::call;
    t.get_frame_zbuffer = OsmesaSlot<osmesa_get_frame_zbuffer>::call;
    t.depth_at = OsmesaSlot<osmesa_depth_at>::call;
    t.set_color_rep = OsmesaSlot<ruvgl_set_color_rep>::call;
    t.set_color_table = OsmesaSlot<ruvgl_set_color_table>::call;
    t.set_light_rep = OsmesaSlot<osmesa_set_light_rep>::call;
    t.request_locator = OsmesaSlot<osmesa_request_locator>::call;
    t.save_image = OsmesaSlot<osmesa_save_image>::call;
    t.print_image = OsmesaSlot<osmesa_print_image>::call;
    t.execute_structure = OsmesaSlot<ruvgl_execute_structure>::call;
    t.window_destroyed = OsmesaSlot<osmesa_window_destroyed>::call;
    t.expose = OsmesaSlot<osmesa_expose>::call;
    t.resize = OsmesaSlot<osmesa_resize_slot>::call;
    t.invert_image = OsmesaSlot<ruvgl_invert_image>::call;
    t.set_background = OsmesaSlot<ruvgl_set_background>::call;
    t.set_foreground = OsmesaSlot<ruvgl_set_foreground>::call;
    t.get_color = OsmesaSlot<ruvgl_get_color>::call;
    t.driver_changed = OsmesaSlot<ruvgl_driver_changed>::call;
    return &t;
}
