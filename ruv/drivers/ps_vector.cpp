/*
 * The vector PostScript driver (type 6): files, documents and pages, the
 * output buffer, the colour table, the control slots and the transform
 * set-up.  The element functions are in ps_vector_prims.cpp.
 *
 * A workstation writes a family of files ROOT0000.ps, ROOT0001.ps, ...,
 * a new member once a page starts past PS_FAMILY_LIMIT bytes; each redraw
 * adds a page.  ps_write_vector and ps_print_vector draw any workstation
 * as a one-page file or print job through slot PS_VECTOR_SLOT.  A file
 * that replaces one of its name is written beside it and renamed over it
 * once its trailer is written, so that a file that fails keeps the old one;
 * a workstation's file that is new is written where it is, so that a run
 * killed while drawing leaves the pages it drew, and one that fails or is
 * ended by a signal is cut back to its last whole page and its trailer.  A
 * new file whose name another program takes while it grows fails at the
 * next page end.
 *
 * All output goes through one buffer shared by every slot.  The slot
 * that owns it receives its full-buffer writes, and the rest at each page
 * end, so that a failed write is known at the page it hits; another slot
 * takes the buffer over only after the owner's pending bytes are written.
 */
#include <errno.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <optional>
#include <utility>

#include "common/safe_file.h"
#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/ps_vector.h"
#include "ruv/drivers/ps_vector_internal.h"
#include "ruv/image_io.h"
#include "ruv/matrix.h"
#include "ruv/ruv_image.h"

PsColorTable ps_color_table;
float ps_global[16];
float ps_composite[16];
int ps_current_ws = 1;
RuvControlTable ps_controls;

namespace {

enum {
    PS_BUFFER_SIZE = 100000,
    PS_FAMILY_LIMIT = 4000000,
    PS_VECTOR_SLOT = 27,   /* slots 1..26 are workstations */
    PS_SLOTS = 32,
    PS_LINE_MAX = 512
};

/* Line width of scale 1: a device unit is 9/1024 point. */
const double PS_WIDTH_UNITS = 81.92;

/* Page set-up: the lower left corner of the picture 0.25 inch from the
 * left and 1.5 inches from the bottom of a US Letter page. */
const char *const PS_PAGE_SCALE = "18 108 translate\n9 1024 div dup scale\n";

const char *const PS_PROLOG =
    "%%Pages:         (atend)\n"
    "%%BeginComments\n"
    "%%EndComments\n"
    "/M {newpath moveto} bind def\n"
    "/L {lineto} bind def\n"
    "/S {stroke} bind def\n"
    "/F {fill} bind def\n"
    "/C {setrgbcolor} bind def\n"
    "/inch   { 72 mul } bind def\n"
    "/Times-Bold findfont 24 scalefont setfont\n"
    "/center { dup stringwidth pop\n"
    "2 div 0 exch sub 0 rmoveto show } def\n"
    "%%EndProlog\n";

const char *const PS_DASHES[] = {"[] 0 setdash\n", "[400] 0 setdash\n",
                                 "[200 600] 0 setdash\n", "[200 200 100 300] 0 setdash\n"};

struct PsSlot {
    std::string root;        /* file name root, file name or printer */
    std::string banner;      /* empty: none */
    std::string path;        /* the file being written, for messages */
    int family = 0;          /* number of the current member of the family */
    long long written = 0;   /* bytes written to the current file */
    bool open = false;       /* a document is open: its trailer is due */
    int fd = -1;             /* where it goes; -1 once a failed file was dropped */
    SafeFile file;           /* a file: beside its target and renamed in at the end, or new */
    bool pipe = false;
    int page = 1;            /* number of the next page */
    long long page_end = 0;  /* bytes of the current file up to its last whole page; 0 before one */
    bool ending = false;     /* the trailer is being written */
    bool failed = false;     /* the current document failed: the rest is dropped */
    std::string failed_path; /* the last file of the family that failed */
    int failed_page = 0;     /* the page it failed at; 0 at its creation or end */
    int failed_error = 0;    /* errno of that failure */
    int kept_pages = 0;      /* the whole pages that failed file kept */
};

PsSlot slots[PS_SLOTS];
char buffer[PS_BUFFER_SIZE];
std::size_t fill = 0;
int owner = -1;

bool valid_slot(int slot)
{
    return slot >= 1 && slot < PS_SLOTS;
}

std::string trailer_text(int pages)
{
    char count[64];
    std::snprintf(count, sizeof count, "%%%%Pages:         %d\n", pages);
    return std::string("%%Trailer\n") + count;
}

/* Notes that the slot's document failed, for the caller to tell
 * (ps_file_failed).  A file is dropped at once, so that the space it took
 * is free again and its target keeps the old contents, or, new, keeps its
 * whole pages and their trailer; the rest of the document goes nowhere. */
void slot_failed(PsSlot &s, int error)
{
    if (s.failed)
        return;
    /* A file whose name another program has taken fails for that, however
     * its writing went on. */
    if (!s.pipe && s.fd >= 0 && !safe_at_name(&s.file))
        error = EEXIST;
    s.failed = true;
    s.failed_path = s.path;
    s.failed_page = s.ending ? 0 : s.page;
    s.failed_error = error ? error : EIO;
    s.kept_pages = 0;
    if (!s.pipe) {
        /* The pages before the one that failed are whole; at the trailer,
         * all of them. */
        const int whole = s.page - 1;
        std::string tail = trailer_text(whole);
        if (safe_keep_part(&s.file, static_cast<off_t>(s.page_end), tail.data(), tail.size()))
            s.kept_pages = whole;
        s.fd = -1;
    }
}

/* Writes to a slot's file or print job. */
void write_slot(int slot, const char *data, std::size_t n)
{
    if (!valid_slot(slot) || n == 0)
        return;
    PsSlot &s = slots[slot];
    if (s.fd < 0 || s.failed)
        return;
    if (ps_write_all(s.fd, data, n) != 0) {
        slot_failed(s, errno);
        return;
    }
    s.written += static_cast<long long>(n);
}

void ps_flush(void)
{
    write_slot(owner, buffer, fill);
    fill = 0;
}

void ps_select_output(int slot)
{
    if (owner >= 0 && owner != slot)
        ps_flush();
    owner = slot;
}

}  // namespace

void ps_out(const char *bytes, std::size_t n)
{
    while (fill + n > PS_BUFFER_SIZE) {
        std::size_t room = PS_BUFFER_SIZE - fill;
        std::memcpy(buffer + fill, bytes, room);
        bytes += room;
        n -= room;
        write_slot(owner, buffer, PS_BUFFER_SIZE);
        fill = 0;
    }
    std::memcpy(buffer + fill, bytes, n);
    fill += n;
}

void ps_outs(const char *text)
{
    ps_out(text, std::strlen(text));
}

void ps_printf(const char *format, ...)
{
    char line[PS_LINE_MAX];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n > 0)
        ps_out(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

/* ------------------------------------------------------------------------
 * Colours, line width and dash
 * ------------------------------------------------------------------------ */

namespace {

/* Whole device units, truncated toward zero; values PostScript could not
 * hold are kept to its integer range. */
int device_units(double v)
{
    const double LIMIT = 1e9;
    if (std::isnan(v))
        return 0;
    if (v > LIMIT)
        v = LIMIT;
    if (v < -LIMIT)
        v = -LIMIT;
    return static_cast<int>(v);
}

void set_entry(int i, double r, double g, double b)
{
    ps_color_table.red[i] = static_cast<float>(r);
    ps_color_table.green[i] = static_cast<float>(g);
    ps_color_table.blue[i] = static_cast<float>(b);
    ps_color_table.packed[i] = ruv_pack_color(r, g, b);
}

/* The default colour list, entries 0 and 1 included; the entries past it
 * take entry 0's colour. */
void reset_colors(void)
{
    ps_color_table.count = RUV_COLORS;
    for (int i = 0; i < RUV_COLORS; i++) {
        const float *c = ruv_default_colors[i < RUV_DEFAULT_COLORS ? i : 0];
        set_entry(i, c[0], c[1], c[2]);
    }
}

/* A colour component as written: one that is not a finite number is
 * written as 0, so that no "nan" or "inf" reaches the page. */
double component(float c)
{
    return std::isfinite(c) ? c : 0.0;
}

void write_color(int index)
{
    if (index < 0 || index >= RUV_COLORS)
        index = 1;
    ps_printf("%.4f %.4f %.4f C\n", component(ps_color_table.red[index]),
              component(ps_color_table.green[index]), component(ps_color_table.blue[index]));
}

}  // namespace

void ps_color(RuvTraversalContext *ctx, int index)
{
    write_color(index);
    ctx->color_cache = index;
}

void ps_color_cached(RuvTraversalContext *ctx, int index)
{
    if (index != ctx->color_cache)
        ps_color(ctx, index);
}

void ps_line_width(float scale)
{
    /* A scale that is not a finite number draws at the default width;
     * widths far beyond the page are kept to the device range. */
    if (!std::isfinite(scale))
        scale = 1;
    ps_printf("%d setlinewidth\n", device_units(scale * PS_WIDTH_UNITS));
}

void ps_dash(int line_type)
{
    if (line_type >= 1 && line_type <= 4)
        ps_outs(PS_DASHES[line_type - 1]);
}

/* ------------------------------------------------------------------------
 * Transform
 * ------------------------------------------------------------------------ */

namespace {

/* out = a x b, element [i][j] at 4 i + j. */
void multiply(const float a[16], const float b[16], float out[16])
{
    ruv_matrix_product<double>(a, b, out);
}

}  // namespace

void ps_device(double x, double y, double z, int *X, int *Y)
{
    const float *m = ps_composite;
    *X = device_units(x * m[0] + y * m[4] + z * m[8] + m[12]);
    *Y = device_units(x * m[1] + y * m[5] + z * m[9] + m[13]);
}

void ps_set_transform(const float G[16], const float O[16], const float V[16],
                      const float clip[4])
{
    float device[16];
    ruv_identity(device);
    device[0] = device[5] = PS_DEVICE_UNITS;
    multiply(G, O, ps_composite);
    multiply(ps_composite, V, ps_composite);
    multiply(ps_composite, device, ps_composite);

    int x0 = device_units(clip[0] * static_cast<double>(PS_DEVICE_UNITS));
    int x1 = device_units(clip[1] * static_cast<double>(PS_DEVICE_UNITS));
    int y0 = device_units(clip[2] * static_cast<double>(PS_DEVICE_UNITS));
    int y1 = device_units(clip[3] * static_cast<double>(PS_DEVICE_UNITS));
    ps_printf("initclip\nnewpath\n%d %d moveto\n%d %d lineto\n%d %d lineto\n%d %d lineto\n"
              "closepath clip\n",
              x0, y0, x1, y0, x1, y1, x0, y1);
}

void ps_emit_state(RuvTraversalContext *ctx)
{
    const RuvTraversalState *s = tsl_current(ctx->tsl);
    std::memcpy(ps_global, s->global_transform, sizeof ps_global);
    if (const RuvViewRep *v = view_table_find(ps_current_ws, s->view_index))
        ps_set_transform(ps_global, v->orientation, v->mapping, v->clip);
    ps_color(ctx, s->line_color);
    ps_line_width(s->line_width);
    ps_dash(s->line_type);
}

/* ------------------------------------------------------------------------
 * Files, documents and pages
 * ------------------------------------------------------------------------ */

namespace {

/* Opens a slot's file (path) or print job (printer) and writes the
 * document's header.  A file replaces the old file of its name only once
 * its trailer is written; a workstation's new file grows where it is.
 * 0; -1 the file cannot be created (noted as the slot's failure); -2 the
 * print command cannot be started. */
int ps_open_file(int slot, const std::string &target, bool pipe)
{
    PsSlot &s = slots[slot];
    s.page = 1;
    s.page_end = 0;
    s.pipe = pipe;
    s.failed = false;
    s.ending = false;
    s.path = target;
    if (pipe)
        s.fd = ps_open_print_pipe(target.c_str());
    else
        s.fd = safe_open(&s.file, target.c_str(), 0644, slot == PS_VECTOR_SLOT ? 0 : SAFE_GROWING) == 0
                   ? s.file.fd
                   : -1;
    if (s.fd < 0) {
        s.fd = -1;
        if (!pipe) {
            s.ending = true;  /* no page of it was begun */
            slot_failed(s, errno);
            s.ending = false;
        }
        return pipe ? -2 : -1;
    }
    s.open = true;
    s.written = 0;
    ps_select_output(slot);
    fill = 0;
    std::string head = ps_document_head();
    ps_out(head.data(), head.size());
    ps_outs(PS_PROLOG);
    return 0;
}

/* The file of the slot's current family member. */
int open_family_member(int slot)
{
    PsSlot &s = slots[slot];
    char number[16];
    std::snprintf(number, sizeof number, "%04d", s.family);
    return ps_open_file(slot, s.root + number + ".ps", false);
}

/* Ends the slot's document: the page count, then the file closed or the
 * print finished.  0, or -1 when the document was not delivered whole. */
int ps_write_trailer(int slot)
{
    PsSlot &s = slots[slot];
    if (!s.open)
        return 0;
    s.open = false;
    s.ending = true;
    if (s.fd >= 0) {
        ps_select_output(slot);
        std::string trailer = trailer_text(s.page - 1);
        ps_out(trailer.data(), trailer.size());
        ps_flush();
    }
    bool ok = !s.failed;
    if (s.pipe) {
        if (ps_finish_print(s.fd) != 0)
            ok = false;
    } else if (s.fd >= 0 && safe_commit(&s.file) != 0) {
        slot_failed(s, errno);
        ok = false;
    }
    s.fd = -1;
    s.ending = false;
    return ok ? 0 : -1;
}

void ps_page_head(int page, const std::string &banner)
{
    ps_printf("%%%%Page: %d %d\n", page, page);
    ps_outs("erasepage initgraphics\nsave\n");
    if (!banner.empty()) {
        /* Built whole: a banner may be longer than a formatted line. */
        std::string text = ps_escape_string(banner.c_str());
        std::string lines = "4.25 inch 1.25 inch moveto (" + text + ") center\n" +
                            "4.25 inch 9.50 inch moveto (" + text + ") center\n";
        ps_out(lines.data(), lines.size());
    }
    ps_outs(PS_PAGE_SCALE);
    ps_printf("newpath\n%d %d moveto\n", 0, 0);
    ps_printf("%d %d rlineto\n%d %d rlineto\n%d %d rlineto\n", PS_DEVICE_UNITS, 0, 0,
              PS_DEVICE_UNITS, -PS_DEVICE_UNITS, 0);
    ps_outs("closepath\n");
    write_color(0);
    ps_outs("fill\n");
}

/* Starts a page of workstation ws, moving on to the next member of the
 * family when the current file is full.  False when there is no file to
 * draw into. */
bool ps_begin_page(int ws)
{
    if (wsl_is_closed(ws) != 0)
        return false;
    ps_current_ws = ws;
    PsSlot &s = slots[ws];
    if (s.fd < 0 || s.failed)
        return false;
    ps_select_output(ws);
    if (static_cast<long long>(fill) + s.written > PS_FAMILY_LIMIT) {
        ps_write_trailer(ws);
        s.family++;
        if (open_family_member(ws) != 0)
            return false;
    }
    ps_page_head(s.page, s.banner);
    return true;
}

/* ------------------------------------------------------------------------
 * Control slots
 * ------------------------------------------------------------------------ */

int ps_open(int ws, const char *root, int)
{
    if (wsl_is_closed(ws) != 0 || !root)
        return -1;
    PsSlot &s = slots[ws];
    /* A file left open by an earlier life of this identifier is finished
     * first. */
    ps_write_trailer(ws);
    s.failed_path.clear();
    s.failed_page = s.failed_error = s.kept_pages = 0;
    s.family = 0;
    s.written = 0;
    s.root = root;
    char banner[RUV_TITLE_MAX + 3] = "";
    wsl_get_banner(ws, banner);
    s.banner = banner;
    int rc = open_family_member(ws);
    if (rc == 0)
        reset_colors();
    return rc;
}

int ps_close(int ws)
{
    if (ws < 1 || ws > RUV_MAX_WORKSTATIONS)
        return -1;
    return ps_write_trailer(ws);
}

int ps_end_frame(int ws)
{
    ps_outs("restore\ncopypage\n");
    const int writer = owner;
    // A signal that ends the run keeps the page once it is in the file:
    // the page's bytes and the length kept on a signal change together.
    std::optional<SafeSignalsHeld> held;
    if (valid_slot(writer) && !slots[writer].pipe)
        held.emplace();
    ps_flush();
    bool whole = false;
    if (valid_slot(writer)) {
        PsSlot &s = slots[writer];
        if (s.fd >= 0 && !s.failed && !s.pipe && !safe_at_name(&s.file))
            slot_failed(s, EEXIST);
        else if (!s.failed)
            whole = true;
    }
    if (valid_slot(ws))
        slots[ws].page++;
    if (whole) {
        PsSlot &s = slots[writer];
        s.page_end = s.written;  /* a new file starts empty: its length */
        /* A signal that ends the run keeps these pages and their trailer,
         * made now: the handler may not build it. */
        if (!s.pipe && s.fd >= 0) {
            std::string tail = trailer_text(s.page - 1);
            safe_keep_on_signal(&s.file, static_cast<off_t>(s.page_end), tail.data(), tail.size());
        }
    }
    return 0;
}

int ps_redraw(int ws)
{
    RuvTslStack stack = {0, 0, nullptr};
    RuvTraversalContext ctx;
    ruv_context_init(&ctx, &stack, ws);
    if (ps_begin_page(ws)) {
        ps_emit_state(&ctx);
        wsl_traverse(&ctx, ws);
    }
    tsl_free(&stack);
    return valid_slot(ws) && slots[ws].failed ? -1 : 0;
}

int ps_set_attributes(int, int, int, int, int, const char *)
{
    return ruv_error("PSetWorkstationAttr", "cannot set attributes for a postscript workstation");
}

int ps_set_stereo(int, int)
{
    return ruv_error("PSetWorkstationStereoMode",
                     "cannot set stereo mode for a postscript workstation");
}

int ps_set_aspect(int, int)
{
    return ruv_error("PSetWorkstationAspectMode",
                     "cannot set aspect mode for a postscript workstation");
}

int ps_set_banner(int ws, const char *text)
{
    if (valid_slot(ws))
        slots[ws].banner = text ? text : "";
    return 0;
}

int ps_set_color_rep(int, int index, double r, double g, double b)
{
    if (index < 0 || index >= RUV_COLORS)
        return ruv_error("PSetColorRepresentation", "illegal color table index");
    if (index > 1)
        set_entry(index, r, g, b);
    return 0;
}

int ps_set_color_table(int, int start, const float *r, const float *g, const float *b, int n)
{
    if (start < 0 || n < 0 || n > RUV_COLORS - start)
        return ruv_error("PSetColorTable", "illegal color table index");
    if (n > 0 && (!r || !g || !b))
        return -1;
    for (int i = start > 2 ? start : 2; i < start + n; i++)
        set_entry(i, r[i - start], g[i - start], b[i - start]);
    return 0;
}

int ps_set_light_rep(int, int, int, int, int, const float *, const float *, const float *,
                     const float *, double, double)
{
    return 0;
}

/* The engine's standard input is its command stream, so the locator is
 * not read from it: the request is refused, with no position taken. */
int ps_request_locator(int ws, int *status, int *view, float *x, float *y)
{
    if (wsl_is_closed(ws) != 0)
        return -1;
    ruv_error("PRequestLocator", "no locator on a postscript workstation");
    const RuvWorkstation &w = ruv_workstations[ws - 1];
    if (status)
        *status = 0;
    if (view)
        *view = 0;
    if (x)
        *x = w.loc_x;
    if (y)
        *y = w.loc_y;
    return -1;
}

int ps_save_image(int, const char *, const char *, const char *)
{
    std::printf("PSaveWorkstationImage not implemented in postscript version\n\n");
    return -1;
}

int ps_print_image(int, const char *, const char *, const char *, int *result)
{
    std::printf("PPrintWorkstationImage not implemented in postscript version\n\n");
    if (result)
        *result = -1;
    return -1;
}

int ps_invert_image(int)
{
    PsColorTable &t = ps_color_table;
    std::swap(t.red[0], t.red[1]);
    std::swap(t.green[0], t.green[1]);
    std::swap(t.blue[0], t.blue[1]);
    std::swap(t.packed[0], t.packed[1]);
    return 0;
}

int ps_set_background(int, double r, double g, double b)
{
    set_entry(0, r, g, b);
    return 0;
}

int ps_set_foreground(int, double r, double g, double b)
{
    set_entry(1, r, g, b);
    return 0;
}

int ps_get_color(int, int which, float *r, float *g, float *b, uint32_t *packed)
{
    if (which < 0 || which >= RUV_COLORS)
        return -1;
    if (r)
        *r = ps_color_table.red[which];
    if (g)
        *g = ps_color_table.green[which];
    if (b)
        *b = ps_color_table.blue[which];
    if (packed)
        *packed = ps_color_table.packed[which];
    return 0;
}

/* ------------------------------------------------------------------------
 * One page of any workstation
 * ------------------------------------------------------------------------ */

int vector_page(int ws, const char *name, const char *banner, const float *red,
                const float *green, const float *blue, bool print)
{
    PsSlot &s = slots[PS_VECTOR_SLOT];
    s.family = 0;
    s.written = 0;
    s.root = name ? name : "";
    if (ps_open_file(PS_VECTOR_SLOT, print ? s.root : ruv_image_file_name(name, ".ps"), print) != 0)
        return print ? -2 : -1;

    PsColorTable saved = ps_color_table;
    for (int i = 0; red && green && blue && i < RUV_COLORS; i++) {
        ps_color_table.red[i] = red[i];
        ps_color_table.green[i] = green[i];
        ps_color_table.blue[i] = blue[i];
    }
    ps_current_ws = ws;
    RuvTslStack stack = {0, 0, nullptr};
    RuvTraversalContext ctx;
    ruv_context_init(&ctx, &stack, ws);
    ps_page_head(1, banner ? banner : "");
    ps_emit_state(&ctx);

    /* The workstation is drawn by this driver's structure execution and
     * frame end for the length of the pass. */
    int drawn = -1;
    if (ws >= 1 && ws <= RUV_MAX_WORKSTATIONS) {
        RuvWorkstation &w = ruv_workstations[ws - 1];
        RuvControlTable *own = w.controls;
        w.controls = &ps_controls;
        drawn = wsl_traverse(&ctx, ws);
        w.controls = own;
    }
    if (drawn != 0)
        ps_end_frame(ws);

    ps_color_table = saved;
    s.page++;
    bool delivered = ps_write_trailer(PS_VECTOR_SLOT) == 0;
    tsl_free(&stack);
    if (delivered)
        return 0;
    return print ? -1 : -2;
}

}  // namespace

int ps_write_vector(int ws, const char *name, const char *banner, const float *red,
                    const float *green, const float *blue)
{
    return vector_page(ws, name, banner, red, green, blue, false);
}

int ps_print_vector(int ws, const char *printer, const char *banner, const float *red,
                    const float *green, const float *blue)
{
    return vector_page(ws, printer, banner, red, green, blue, true);
}

const char *ps_file_failed(int ws)
{
    if (!valid_slot(ws) || slots[ws].failed_path.empty())
        return nullptr;
    return slots[ws].failed_path.c_str();
}

int ps_file_error(int ws, int *page)
{
    bool failed = valid_slot(ws) && !slots[ws].failed_path.empty();
    if (page)
        *page = failed ? slots[ws].failed_page : 0;
    return failed ? slots[ws].failed_error : 0;
}

int ps_file_kept(int ws)
{
    return valid_slot(ws) && !slots[ws].failed_path.empty() ? slots[ws].kept_pages : 0;
}

void ps_fill_controls(void)
{
    RuvControlTable &t = ps_controls;
    std::memset(&t, 0, sizeof t);
    t.open = ps_open;
    t.close = ps_close;
    t.end_frame = ps_end_frame;
    t.redraw = ps_redraw;
    t.set_attributes = ps_set_attributes;
    t.set_stereo = ps_set_stereo;
    t.set_aspect = ps_set_aspect;
    t.set_banner = ps_set_banner;
    t.set_color_rep = ps_set_color_rep;
    t.set_color_table = ps_set_color_table;
    t.set_light_rep = ps_set_light_rep;
    t.request_locator = ps_request_locator;
    t.save_image = ps_save_image;
    t.print_image = ps_print_image;
    t.execute_structure = ps_execute_structure;
    t.invert_image = ps_invert_image;
    t.set_background = ps_set_background;
    t.set_foreground = ps_set_foreground;
    t.get_color = ps_get_color;
    if (ps_color_table.count == 0) {
        reset_colors();
        ruv_identity(ps_global);
        ruv_identity(ps_composite);
    }
}
