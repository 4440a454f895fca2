/*
 * The API calls that act on one workstation: opening and closing, geometry,
 * banner, depth and colour approximation, stereo and aspect modes, the
 * locator, immediate text, images and the depth buffer.  Each checks its
 * states, updates the record and calls its driver's control slot.
 *
 * A call that would reach a workstation record or a control slot with an
 * identifier outside 1..26 refuses with "Illegal workstation identifier";
 * a slot the driver leaves empty is not called.
 */
#include "ruv/ruv_private.h"
#include "ruv/drivers/gl_library.h"

#include <cstdio>
#include <cstring>

namespace {

// Forms the public layer between a program and the drivers. A typical setter tests the library
// state, stores the value through a wsl_ function, which also validates the identifier, and then
// calls the matching slot of the driver table, so the record holds the value even when no driver
// is attached. POpenWorkstation must succeed before calls that need an open workstation; it and
// PCloseWorkstation maintain ruv_ws_state, which is one value for the whole library and not one
// per workstation. The default colours and the pixel packing are likewise shared by all
// workstations.
const char *const BAD_ID = "Illegal workstation identifier";

/* The control table of a valid identifier, or null after the message. */
RuvControlTable *controls_or_refuse(const char *fn, int ws)
{
    if (!ruv_ws_record(ws)) {
        ruv_error(fn, BAD_ID);
        return nullptr;
    }
    // This can be null as well, for a record without a driver table, and then no message has been
    // given. Callers therefore test the result before using a slot.
    return ruv_ws_controls(ws);
}

}  // namespace

// Returns 0 on success and -1 on failure. The type and its table are checked before wsl_open, so
// an unsupported type leaves the record untouched.
int POpenWorkstation(int ws, const char *connection, int type)
{
    const char *fn = "POpenWorkstation";
    // Reset ahead of every check, so a refused call leaves it at 0 too.
    ruv_set_open_short_of_memory(0);
    if (!ruv_need_open(fn))
        return -1;
    // Type 1 is an alias that is mapped before the range check and the table lookup.
    if (type == 1)
        type = RUV_DRIVER_GLX;
    if (type < 0 || type >= RUV_DRIVER_TABLES) {
        ruv_error(fn, "illegal workstation type");
        return -1;
    }
    RuvControlTable *table = ruv_driver_tables[type];
    if (!table) {
        ruv_error(fn, "workstation type not supported on this hardware platform");
        return -1;
    }
    switch (wsl_open(ws, table, type)) {
    case 0:
        break;
    // An identifier outside the record array, such as 0 or 27, ends up here.
    case -1:
        ruv_error(fn, "maximum number of open workstations exceeded");
        return -1;
    case -2:
        ruv_error(fn, "the workstation is already open");
        return -1;
    default:
        ruv_error(fn, "error opening workstation");
        return -1;
    }
    /* A driver that could not make its target (picture, file) leaves no
     * half-open workstation behind. */
    if (table->open && table->open(ws, connection, type) != 0) {
        // Only the record is undone. The driver's close slot is not called, as its open did not
        // succeed, and ruv_ws_state has not been changed yet.
        wsl_close(ws);
        ruv_error(fn, "error opening workstation");
        return -1;
    }
    // Reached only after the driver's open returned 0 or the table has no open slot.
    ruv_ws_state = RUV_WSOP;
    return 0;
}

void PCloseWorkstation(int ws)
{
    const char *fn = "PCloseWorkstation";
    if (!ruv_need_open_ws_open(fn))
        return;
    // The record is closed before the driver is told, so the driver's close slot runs with closed
    // set and the posted list already freed.
    int open = wsl_close(ws);
    if (open == -1) {
        ruv_error(fn, "the workstation was not open");
        return;
    }
    if (open == -2) {
        ruv_error(fn, "error closing workstation");
        return;
    }
    // wsl_close leaves the controls pointer in the record, which is why the table can still be
    // fetched.
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->close)
        t->close(ws);
    // The library-wide state changes only when the count of open workstations reaches zero;
    // closing one of two leaves it at RUV_WSOP.
    if (open == 0)
        ruv_ws_state = RUV_WSCL;
}

void PUpdateWorkstation(int ws, int)
{
    const char *fn = "PUpdateWorkstation";
    if (!ruv_need_open_ws_open(fn))
        return;
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w) {
        ruv_error(fn, BAD_ID);
        return;
    }
    // Goes through the record's renderer and not the table's redraw, so a function set by
    // PSetWorkstationRenderer takes effect here.
    if (w->renderer)
        w->renderer(ws);
}

// A null renderer restores the driver's own redraw. The choice lasts until the next wsl_open or
// wsl_set_driver, and a bad or closed identifier is ignored without a message.
void PSetWorkstationRenderer(int ws, RuvRendererFn renderer)
{
    if (!ruv_need_open_ws_open("PSetWorkstationRenderer"))
        return;
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w || w->closed)
        return;
    if (renderer)
        w->renderer = renderer;
    else
        w->renderer = w->controls ? w->controls->redraw : nullptr;
}

// Needs the library open but not the workstation, so a program can choose position, size and title
// beforehand. With no driver attached yet only the record changes, and wsl_open picks the values
// up later.
void PSetWorkstationAttr(int ws, int x, int y, int width, int height, const char *title)
{
    const char *fn = "PSetWorkstationAttr";
    if (!ruv_need_open(fn))
        return;
    if (wsl_set_attributes(ws, x, y, width, height, title) == -1) {
        ruv_error(fn, BAD_ID);
        return;
    }
    RuvControlTable *t = ruv_ws_controls(ws);
    // The driver gets the caller's title as passed, while the record holds the copy cut to
    // RUV_TITLE_MAX.
    if (t && t->set_attributes)
        t->set_attributes(ws, x, y, width, height, title);
}

void PGetWorkstationAttr(int ws, int *x, int *y, int *width, int *height, char *title)
{
    const char *fn = "PGetWorkstationAttr";
    if (!ruv_need_open_ws_open(fn))
        return;
    // Nonzero covers both a closed workstation and an identifier out of range.
    if (wsl_is_closed(ws) != 0)
        ruv_error(fn, "The workstation identifier is invalid");
    wsl_get_attributes(ws, x, y, width, height, title);
}

void PSetBanner(int ws, const char *text)
{
    const char *fn = "PSetBanner";
    if (!ruv_need_open(fn))
        return;
    if (wsl_set_banner(ws, text) == -1) {
        ruv_error(fn, BAD_ID);
        return;
    }
    RuvControlTable *t = ruv_ws_controls(ws);
    // As with the title, the driver receives the full text and the record a shortened copy.
    if (t && t->set_banner)
        t->set_banner(ws, text);
}

// Changes the record only; no driver slot is called. A depth2 of 0 matters later, since it ties
// PSetColorApprox and PGetColorApprox to the shared pixel packing.
void PSetDepth(int ws, int depth, int depth2)
{
    const char *fn = "PSetDepth";
    if (ruv_need_open(fn) && wsl_set_depth(ws, depth, depth2) == -1)
        ruv_error(fn, BAD_ID);
}

void PGetDepth(int ws, int *depth, int *depth2)
{
    const char *fn = "PGetDepth";
    if (ruv_need_open(fn) && wsl_get_depth(ws, depth, depth2) == -1)
        ruv_error(fn, BAD_ID);
}

namespace {

// Stores the packed colour as a default for the whole library, then passes the unpacked parts to
// this workstation's driver. A bad identifier is refused before the defaults are touched.
void set_default_color(const char *fn, int ws, double r, double g, double b, bool background)
{
    if (!ruv_need_open(fn))
        return;
    if (!ruv_ws_record(ws)) {
        ruv_error(fn, BAD_ID);
        return;
    }
    RuvControlTable *t = ruv_ws_controls(ws);
    uint32_t packed = ruv_pack_color(r, g, b);
    if (background)
        ruv_display_defaults.background = packed;
    else
        ruv_display_defaults.foreground = packed;
    ruv_display_defaults.colors_given = 1;
    // Both slots have the same signature, so one pointer can hold either, or null when there is no
    // table.
    int (*slot)(int, double, double, double) =
        t ? (background ? t->set_background : t->set_foreground) : nullptr;
    if (slot)
        slot(ws, r, g, b);
}

// which is 0 for the background and 1 for the foreground. The outputs are not written here, so
// they keep their old contents when the driver has no get_color slot.
void get_color(const char *fn, int ws, int which, float *r, float *g, float *b,
               uint32_t *packed)
{
    if (!ruv_need_open(fn))
        return;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (t && t->get_color)
        t->get_color(ws, which, r, g, b, packed);
}

}  // namespace

void PSetBackground(int ws, double r, double g, double b)
{
    set_default_color("PSetBackground", ws, r, g, b, true);
}

void PSetForeground(int ws, double r, double g, double b)
{
    set_default_color("PSetForeground", ws, r, g, b, false);
}

void PGetBackground(int ws, float *r, float *g, float *b, uint32_t *packed)
{
    get_color("PGetBackground", ws, 0, r, g, b, packed);
}

void PGetForeground(int ws, float *r, float *g, float *b, uint32_t *packed)
{
    get_color("PGetForeground", ws, 1, r, g, b, packed);
}

void PSetColorApprox(int ws, int type, int red_max, int green_max, int blue_max, int red_mult,
                     int green_mult, int blue_mult)
{
    const char *fn = "PSetColorApprox";
    if (!ruv_need_open(fn))
        return;
    const int values[7] = {type, red_max, green_max, blue_max, red_mult, green_mult, blue_mult};
    if (wsl_set_color_approx(ws, values) == -1) {
        ruv_error(fn, BAD_ID);
        return;
    }
    // The index is valid because wsl_set_color_approx has refused any other identifier. With
    // depth2 at 0 the values also become the packing that all workstations share.
    if (ruv_workstations[ws - 1].depth2 == 0) {
        ruv_pixel_packing.format = 2;
        for (int c = 0; c < 3; c++) {
            // Maxima start at index 1 and multipliers at 4, so for green, c = 1, keep takes
            // values[2] and shift takes values[5].
            ruv_pixel_packing.keep[c] = values[1 + c];
            ruv_pixel_packing.shift[c] = values[4 + c];
        }
    }
}

void PGetColorApprox(int ws, int *type, int *red_max, int *green_max, int *blue_max,
                     int *red_mult, int *green_mult, int *blue_mult)
{
    const char *fn = "PGetColorApprox";
    if (!ruv_need_open(fn))
        return;
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w) {
        ruv_error(fn, BAD_ID);
        return;
    }
    // With depth2 at 0 the shared packing is the authority, so the record is refreshed from it
    // before being read. This getter therefore writes to the record, and the type reads back as 0.
    if (w->depth2 == 0) {
        w->color_approx[0] = 0;
        for (int c = 0; c < 3; c++) {
            w->color_approx[1 + c] = ruv_pixel_packing.keep[c];
            w->color_approx[4 + c] = ruv_pixel_packing.shift[c];
        }
    }
    int v[7];
    wsl_get_color_approx(ws, v);
    // The outputs are listed in the order of the stored array, so one loop fills them and skips
    // the null ones.
    int *out[7] = {type, red_max, green_max, blue_max, red_mult, green_mult, blue_mult};
    for (int i = 0; i < 7; i++)
        if (out[i])
            *out[i] = v[i];
}

void PSetWorkstationStereoMode(int ws, int mode)
{
    const char *fn = "PSetWorkstationStereoMode";
    if (!ruv_need_open(fn))
        return;
    if (wsl_set_stereo(ws, mode) == -1) {
        ruv_error(fn, BAD_ID);
        return;
    }
    // The mode is stored first, so it is kept in the record even if the driver has no set_stereo
    // slot.
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->set_stereo)
        t->set_stereo(ws, mode);
}

void PSetWorkstationAspectMode(int ws, int mode)
{
    const char *fn = "PSetWorkstationAspectMode";
    if (!ruv_need_open(fn))
        return;
    if (wsl_set_aspect(ws, mode) == -1) {
        ruv_error(fn, BAD_ID);
        return;
    }
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->set_aspect)
        t->set_aspect(ws, mode);
}

namespace {

// Reports through *error and not through ruv_error. The state is tested first, so get runs only
// when the library is open, and on either error *mode is left as it was.
void inquire_mode(int ws, int *error, int *mode, int (*get)(int, int *))
{
    int e = 0;
    if (ruv_system_state != RUV_PHOP)
        e = RUV_ERR_STATE;
    else if (get(ws, mode) == -1)
        e = RUV_ERR_BAD_WS;
    if (error)
        *error = e;
}

}  // namespace

void PInquireWorkstationStereoMode(int ws, int *error, int *mode)
{
    inquire_mode(ws, error, mode, wsl_get_stereo);
}

void PInquireWorkstationAspectMode(int ws, int *error, int *mode)
{
    inquire_mode(ws, error, mode, wsl_get_aspect);
}

void PInquireDisplayUpdateState(int, int *error, int *deferral, int *modification,
                                int *surface_empty)
{
    // On a state error only *error is written; the other outputs keep their contents.
    if (ruv_ws_state != RUV_WSOP) {
        if (error)
            *error = RUV_ERR_STATE;
        return;
    }
    if (error) *error = 0;
    // These answers are fixed: they depend on neither the identifier nor the driver.
    if (deferral) *deferral = 4;
    if (modification) *modification = 1;
    if (surface_empty) *surface_empty = 0;
}

// Makes no state check. The result stays null for a bad identifier, a missing table or an empty
// slot, because ruv_ws_controls accepts any identifier.
void *PInquireVisualInfo(int ws, Display *display, int screen)
{
    void *info = nullptr;
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->inquire_visual_info)
        t->inquire_visual_info(display, screen, &info);
    return info;
}

int PIsHardwareAccelerated(int)
{
    return -1;
}

void PInitLocator(int ws, int, int view, double x, double y, int, double echo_xmin,
                  double echo_xmax, double echo_ymin, double echo_ymax, void *, int data)
{
    // The area is stored as xmin, xmax, ymin, ymax, the order wsl_get_locator later gives back.
    const float area[4] = {static_cast<float>(echo_xmin), static_cast<float>(echo_xmax),
                           static_cast<float>(echo_ymin), static_cast<float>(echo_ymax)};
    // The echo type is stored as 0, since the unnamed arguments are not used.
    int r = wsl_init_locator(ws, view, static_cast<float>(x), static_cast<float>(y), 0, area,
                             data);
    if (r == -1)
        ruv_error("PInitLocator", "the workstation was not open");
    else if (r == -2)
        ruv_error("PInitLocator", "error initializing locator");
}

// The library state is not tested here; wsl_set_locator_mode itself refuses a bad or closed
// identifier.
void PSetLocatorMode(int ws, int, int mode, int echo)
{
    int r = wsl_set_locator_mode(ws, mode, echo);
    if (r == -1)
        ruv_error("PSetLocatorMode", "the workstation was not open");
    else if (r == -2)
        ruv_error("PSetLocatorMode", "error setting locator mode");
}

void PRequestLocator(int ws, int, int *status, int *view, float *x, float *y)
{
    const char *fn = "PRequestLocator";
    // Only the stored view is fetched. It is placed in *view before the driver runs, so it is the
    // answer if the driver has no request_locator slot, in which case status, x and y are not
    // written.
    int r = wsl_get_locator(ws, view, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
    if (r == -1)
        ruv_error(fn, "the workstation was not open");
    else if (r == -2)
        ruv_error(fn, "error requesting the locator");
    RuvControlTable *t = ruv_ws_controls(ws);
    if (t && t->request_locator)
        t->request_locator(ws, status, view, x, y);
}

// Goes straight to the driver and leaves nothing in the record, so the text is not part of the
// posted structures.
void PImmediateAnnotText(int ws, int view, double x, double y, const char *text, int color,
                         double height, int halign, int valign)
{
    const char *fn = "PImmediateAnnotText";
    if (!ruv_need_ws_open(fn))
        return;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (t && t->immediate_annot_text)
        t->immediate_annot_text(ws, view, x, y, text, color, height, halign, valign);
}

void PImmediateAnnotText3(int ws, int view, double x, double y, double z, const char *text,
                          int color, double height, int halign, int valign)
{
    const char *fn = "PImmediateAnnotText3";
    if (!ruv_need_ws_open(fn))
        return;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (t && t->immediate_annot_text3)
        t->immediate_annot_text3(ws, view, x, y, z, text, color, height, halign, valign);
}

void PImmediateText(int ws, int view, double x, double y, const char *text, int color,
                    double height, int halign, int valign)
{
    const char *fn = "PImmediateText";
    if (!ruv_need_ws_open(fn))
        return;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (t && t->immediate_text)
        t->immediate_text(ws, view, x, y, text, color, height, halign, valign);
}

// Returns the driver's own result when the slot exists. -1 also stands for a failed state check, a
// bad identifier or an empty slot, and the empty slot gives no message from here.
int PSaveWorkstationImage(int ws, const char *name, const char *format, const char *banner)
{
    const char *fn = "PSaveWorkstationImage";
    if (!ruv_need_open_ws_open(fn))
        return -1;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (!t || !t->save_image)
        return -1;
    return t->save_image(ws, name, format, banner);
}

int PPrintWorkstationImage(int ws, const char *printer, const char *format, const char *banner,
                           int *result)
{
    const char *fn = "PPrintWorkstationImage";
    if (!ruv_need_open_ws_open(fn))
        return -1;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (!t || !t->print_image)
        return -1;
    return t->print_image(ws, printer, format, banner, result);
}

// Pixels, width and height are handed on unchecked against the workstation's size, so any fitting
// is up to the driver.
int PPutWorkstationImage(int ws, const unsigned char *pixels, int width, int height)
{
    const char *fn = "PPutWorkstationImage";
    if (!ruv_need_open_ws_open(fn))
        return -1;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (!t || !t->put_image)
        return -1;
    return t->put_image(ws, pixels, width, height);
}

void PInvertImage(int ws)
{
    const char *fn = "PInvertImage";
    if (!ruv_need_open(fn))
        return;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (t && t->invert_image)
        t->invert_image(ws);
}

// Needs only the library to be open, as PInvertImage does. On an early -1 neither output pointer
// has been written.
int PGetFrameZBuffer(int ws, unsigned char **color, void **depth)
{
    const char *fn = "PGetFrameZBuffer";
    if (!ruv_need_open(fn))
        return -1;
    RuvControlTable *t = controls_or_refuse(fn, ws);
    if (!t || !t->get_frame_zbuffer)
        return -1;
    return t->get_frame_zbuffer(ws, color, depth);
}

namespace {

/* The pixel of a window fraction, kept inside 0..size-1 so that the driver
 * never reads outside its buffer (x = 1 would give size). */
int pixel_of(double fraction, int size)
{
    // The negated test sends NaN to 0 along with zero and negative fractions. A size below 1, such
    // as a width of -1, also gives 0.
    if (!(fraction > 0) || size < 1)
        return 0;
    double p = fraction * size;
    // Compared as a double before the cast, so a huge fraction cannot overflow int. With size 900,
    // 0.5 gives 450 and 1.0 gives 900, which is pulled back to 899.
    if (p >= size)
        return size - 1;
    return static_cast<int>(p);
}

}  // namespace

// Sets *depth to 1.0 first, so that is the answer for a bad identifier, a missing driver or an
// empty depth_at slot. No message is given in those cases.
void PGetZBufferValue(int ws, double x, double y, double *depth)
{
    if (!depth)
        return;
    *depth = 1.0;
    RuvWorkstation *w = ruv_ws_record(ws);
    if (!w || !w->controls || !w->controls->depth_at)
        return;
    // The fractions are scaled by the size in the record, so the pixel follows whatever the last
    // geometry call stored there.
    w->controls->depth_at(ws, pixel_of(x, w->width), pixel_of(y, w->height), depth);
}
