/*
 * Stands in for a real driver: the control functions append a text line to a shared log, while the
 * element functions log too or change the traversal state that later primitives print.
 * install_everywhere puts installers into Ruv's list; when one runs, it fills the element table
 * shared by all driver types and the control table of its own type. A redraw hands a new traversal
 * context to Ruv, and execute_structure sends a structure's elements through the element table.
 * Log and tables are globals, so a test calls fresh or open_ruv first.
 */
#include "recording_driver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace rec {

std::vector<std::string> log;

namespace {

RuvElementTable element_table;
// Indexed by the driver type value itself, so a type must be below RUV_DRIVER_TABLES.
RuvControlTable control_tables[RUV_DRIVER_TABLES];

// The attribute sits on a separate declaration because GCC does not take it on a definition.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...)
{
    // vsnprintf cuts a longer line at 511 characters plus the terminator.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Element functions: attributes store into the current record as a real
// driver does; primitives log the attributes they would draw with.
template <int T>
void element(RuvTraversalContext *ctx, void *data)
{
    // Attribute cases write through this pointer, so the value stays for primitives drawn with the
    // same record: a line colour of 5 shows up as "line_color 5" in the next polyline's line.
    RuvTraversalState *s = tsl_current(ctx->tsl);
    const RuvIntData *i = static_cast<const RuvIntData *>(data);
    switch (T) {
    case RUV_EL_POLYLINE: {
        const RuvPointsData *p = static_cast<const RuvPointsData *>(data);
        log.push_back(fmt("el 2 n %d line_color %d line_width %g", p->n, s->line_color,
                          s->line_width));
        // Cases that return have logged a line of their own; those that break get the general one
        // at the end, with just the type number.
        return;
    }
    case RUV_EL_LINE_COLOR:
        s->line_color = i->value;
        break;
    case RUV_EL_LINE_WIDTH:
        s->line_width = static_cast<const RuvFloatData *>(data)->value;
        break;
    case RUV_EL_INTERIOR_COLOR:
        s->interior_color = i->value;
        break;
    case RUV_EL_LABEL:
        log.push_back(fmt("el 93 label %d", i->value));
        return;
    case RUV_EL_EXECUTE_STRUCT:
        // Logged before the descent, so this line comes ahead of those of the structure's
        // elements.
        log.push_back(fmt("el 94 %d", i->value));
        ruv_execute_elements(ctx, &element_table, ruv_struct_first(i->value));
        return;
    case RUV_EL_REFERENCE_STRUCT:
        log.push_back(fmt("el 95 %d", i->value));
        ruv_run_elements(ctx, &element_table, ruv_struct_first(i->value));
        return;
    case RUV_EL_USER_DEFINED: {
        const RuvUserDefinedData *u = static_cast<const RuvUserDefinedData *>(data);
        int w = 0, h = 0;
        wsl_get_size(ctx->ws, &w, &h);
        // The callback runs before the general line is logged, so elements it draws through the
        // table are recorded ahead of this one.
        if (u->draw)
            u->draw(u->data, s->view_orientation, s->view_mapping, s->clip_limits, w, h, ctx,
                    &element_table);
        break;
    }
    default:
        break;
    }
    log.push_back(fmt("el %d", T));
}

template <std::size_t... I>
void fill_elements(std::index_sequence<I...>)
{
    ((element_table.fn[I] = element<static_cast<int>(I)>), ...);
}

int open_(int ws, const char *connection, int type)
{
    log.push_back(fmt("open %d %s %d", ws, connection ? connection : "-", type));
    return 0;
}
int close_(int ws) { log.push_back(fmt("close %d", ws)); return 0; }
int end_frame(int ws) { log.push_back(fmt("end_frame %d", ws)); return 0; }

int redraw(int ws)
{
    log.push_back(fmt("redraw %d", ws));
    RuvTraversalContext ctx;
    // Freed however the frame ends, as the drivers free theirs.
    struct Stack {
        RuvTslStack stack = {0, 0, nullptr};
        ~Stack() { tsl_free(&stack); }
    } s;
    ruv_context_init(&ctx, &s.stack, ws);
    wsl_traverse(&ctx, ws);
    return 0;
}

int set_attributes(int ws, int x, int y, int w, int h, const char *title)
{
    log.push_back(fmt("set_attributes %d %d %d %d %d %s", ws, x, y, w, h, title ? title : "-"));
    return 0;
}
int set_stereo(int ws, int mode) { log.push_back(fmt("set_stereo %d %d", ws, mode)); return 0; }
int set_aspect(int ws, int mode) { log.push_back(fmt("set_aspect %d %d", ws, mode)); return 0; }
int get_frame_zbuffer(int ws, unsigned char **, void **)
{
    log.push_back(fmt("get_frame_zbuffer %d", ws));
    return 1;
}
int set_banner(int ws, const char *t) { log.push_back(fmt("set_banner %d %s", ws, t)); return 0; }
int set_color_rep(int ws, int index, double r, double g, double b)
{
    log.push_back(fmt("set_color_rep %d %d %g %g %g", ws, index, r, g, b));
    return 0;
}
int set_color_table(int ws, int start, const float *, const float *, const float *, int n)
{
    log.push_back(fmt("set_color_table %d %d %d", ws, start, n));
    return 0;
}
int set_light_rep(int ws, int index, int type, int, int viewer_fixed, const float *color,
                  const float *, const float *, const float *, double, double)
{
    log.push_back(fmt("set_light_rep %d %d %d %d %g", ws, index, type, viewer_fixed, color[0]));
    return 0;
}
// Answers with a fixed position, through the pointers that are not null. x and y differ, so a
// caller that swaps them is noticed.
int request_locator(int ws, int *status, int *, float *x, float *y)
{
    log.push_back(fmt("request_locator %d", ws));
    if (status) *status = 1;
    if (x) *x = 0.25f;
    if (y) *y = 0.75f;
    return 0;
}
int save_image(int ws, const char *name, const char *format, const char *)
{
    log.push_back(fmt("save_image %d %s %s", ws, name, format));
    // No other function here returns 7, so a test can tell whether this result reached the caller.
    return 7;
}
int print_image(int ws, const char *printer, const char *format, const char *, int *result)
{
    log.push_back(fmt("print_image %d %s %s", ws, printer, format));
    if (result) *result = 0;
    return 0;
}
int put_image(int ws, const unsigned char *, int w, int h)
{
    log.push_back(fmt("put_image %d %d %d", ws, w, h));
    return 0;
}
int immediate_annot_text3(int ws, int view, double, double, double, const char *t, int, double,
                          int, int)
{
    log.push_back(fmt("immediate_annot_text3 %d %d %s", ws, view, t));
    return 0;
}
int immediate_annot_text(int ws, int view, double, double, const char *t, int, double, int, int)
{
    log.push_back(fmt("immediate_annot_text %d %d %s", ws, view, t));
    return 0;
}
int immediate_text(int ws, int view, double, double, const char *t, int, double, int, int)
{
    log.push_back(fmt("immediate_text %d %d %s", ws, view, t));
    return 0;
}
int inquire_visual_info(Display *, int screen, void **info)
{
    log.push_back(fmt("inquire_visual_info %d", screen));
    // Static, so the address handed out stays valid after the return and is the same on each call.
    static int token;
    *info = &token;
    return 0;
}
int execute_structure(RuvTraversalContext *ctx, RuvElement *first)
{
    // Workstation numbers start at 1 and the array at 0: workstation 2 reads the eye from entry 1.
    log.push_back(fmt("struct %d eye %d", ctx->ws, ruv_workstations[ctx->ws - 1].eye));
    ruv_execute_elements(ctx, &element_table, first);
    return 0;
}
int window_destroyed(int ws) { log.push_back(fmt("window_destroyed %d", ws)); return 0; }
int expose(int ws, int, int, int, int) { log.push_back(fmt("expose %d", ws)); return 0; }
int resize(int ws) { log.push_back(fmt("resize %d", ws)); return 0; }
int invert_image(int ws) { log.push_back(fmt("invert_image %d", ws)); return 0; }
int set_background(int ws, double r, double g, double b)
{
    log.push_back(fmt("set_background %d %g %g %g", ws, r, g, b));
    return 0;
}
int set_foreground(int ws, double r, double g, double b)
{
    log.push_back(fmt("set_foreground %d %g %g %g", ws, r, g, b));
    return 0;
}
int get_color(int ws, int which, float *r, float *g, float *b, uint32_t *packed)
{
    log.push_back(fmt("get_color %d %d", ws, which));
    // These fractions are exact in binary, so tests may compare them for equality.
    if (r) *r = 0.5f;
    if (g) *g = 0.25f;
    if (b) *b = 0.125f;
    if (packed) *packed = 0x102030;
    return 0;
}
int driver_changed(int ws) { log.push_back(fmt("driver_changed %d", ws)); return 0; }
int depth_at(int ws, int x, int y, double *depth)
{
    log.push_back(fmt("depth_at %d %d %d", ws, x, y));
    *depth = 0.5;
    return 0;
}

void fill_controls(RuvControlTable &t)
{
    // A slot added to RuvControlTable stays null until it is assigned below.
    std::memset(&t, 0, sizeof t);
    t.open = open_;
    t.close = close_;
    t.end_frame = end_frame;
    t.redraw = redraw;
    t.set_attributes = set_attributes;
    t.set_stereo = set_stereo;
    t.set_aspect = set_aspect;
    t.get_frame_zbuffer = get_frame_zbuffer;
    t.set_banner = set_banner;
    t.set_color_rep = set_color_rep;
    t.set_color_table = set_color_table;
    t.set_light_rep = set_light_rep;
    t.request_locator = request_locator;
    t.save_image = save_image;
    t.print_image = print_image;
    t.put_image = put_image;
    t.immediate_annot_text3 = immediate_annot_text3;
    t.immediate_annot_text = immediate_annot_text;
    t.immediate_text = immediate_text;
    t.inquire_visual_info = inquire_visual_info;
    t.execute_structure = execute_structure;
    t.window_destroyed = window_destroyed;
    t.expose = expose;
    t.resize = resize;
    t.invert_image = invert_image;
    t.set_background = set_background;
    t.set_foreground = set_foreground;
    t.get_color = get_color;
    t.driver_changed = driver_changed;
    t.depth_at = depth_at;
}

// An installer takes no arguments, so the driver type has to be part of the function. The element
// table gets the same pointers each time, which changes nothing for types installed earlier.
template <int Type>
RuvControlTable *install()
{
    fill_elements(std::make_index_sequence<RUV_ELEMENT_TYPES>());
    fill_controls(control_tables[Type]);
    return &control_tables[Type];
}

}  // namespace

// Returns copies in log order. The match is on characters, not words: "open 1" also finds "open
// 12", so end the prefix with a blank to pick one number. An empty prefix returns the whole log.
std::vector<std::string> lines(const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &l : log)
        if (l.compare(0, prefix.size(), prefix) == 0)
            out.push_back(l);
    return out;
}

RuvElementTable *elements()
{
    return &element_table;
}

// The type must be a valid index. Until the installer of that type has run, its table holds null
// pointers.
RuvControlTable *controls(int type)
{
    return &control_tables[type];
}

void install_everywhere()
{
    // By reference, as a copy would leave Ruv's list unchanged. Just the installer pointers are
    // set here; the tables are filled when an installer is called.
    for (RuvDriverInstaller &d : ruv_driver_installers) {
        switch (d.type) {
        case RUV_DRIVER_XLIB: d.install = install<RUV_DRIVER_XLIB>; break;
        case RUV_DRIVER_PS: d.install = install<RUV_DRIVER_PS>; break;
        case RUV_DRIVER_MESA_WINDOW: d.install = install<RUV_DRIVER_MESA_WINDOW>; break;
        case RUV_DRIVER_OFFSCREEN: d.install = install<RUV_DRIVER_OFFSCREEN>; break;
        case RUV_DRIVER_GLX: d.install = install<RUV_DRIVER_GLX>; break;
        case RUV_DRIVER_STL: d.install = install<RUV_DRIVER_STL>; break;
        }
    }
}

void fresh()
{
    ruv_reset();
    install_everywhere();
    // Last, so that lines logged during the reset are dropped too.
    log.clear();
}

void open_ruv()
{
    fresh();
    POpenPhigs(nullptr, 0, nullptr);
    log.clear();
}

}  // namespace rec
