/*
 * Driver 4: plain Xlib drawing into an X window: no depth buffer, no
 * lighting, no double buffering; surfaces flat in one colour per cell or
 * face, in structure order.  Colours are the workstation's colour table
 * with X pixel values in `packed` while this driver drives it.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/gl_color.h"
#include "ruv/drivers/gl_offscreen.h"
#include "ruv/drivers/xdrivers.h"
#include "ruv/ruv_image.h"
#include "ruv/RuvDrawP.h"
#include "ruv/ruvdraw.h"

namespace {

// Draws a workstation's structures with core Xlib requests, either into its window or into a
// pixmap from which a picture is read. x11_install fills two static tables: the engine enters
// through the control slots, and a traversal calls one element handler after another. Attribute
// elements write into the traversal state; the primitives bring the GC up to date from that state
// just before they draw, and skip requests that the caches show to be needless. Points go through
// the one matrix `device`, so a view and transform must have been loaded before anything is drawn.
// A redraw therefore selects the window and GC, loads the pixels, clears, resets the GC and then
// traverses. The matrix, the line caches and ruv_x are shared by all workstations, so two
// traversals must not overlap.
RuvElementTable elements;
RuvControlTable controls;

/* The frame being drawn: one traversal at a time draws with these. */
float device[16];
// The line type and width last sent to the current GC. There is one pair for all workstations
// though each has its own GC, so whoever switches GCs must either send both again (reset_gc) or
// set values that match nothing (immediate does so with 0).
int line_style_cache = 1;
int line_width_cache = 1;
int current_ws = 0;

// Lengths in pixels of dashes and gaps by turns. X takes a list of odd length twice over, so DASH1
// means 16 on and 16 off.
const char DASH1[] = {16}, DASH2[] = {6, 6}, DASH3[] = {2, 6, 2, 6}, DASH4[] = {4, 4, 2, 6};
// A view of one of the static lists above; nothing is owned or freed.
struct Dashes {
    const char *list;
    int n;
};
// Type 1 and every unknown type get DASH1. For type 1 the list has no visible effect, as
// set_line_attributes makes that line solid; an unknown type such as 7 is drawn dashed, 16 on and
// 16 off.
Dashes dashes(int type)
{
    switch (type) {
    case 2: return {DASH2, 2};
    case 3: return {DASH3, 4};
    case 4: return {DASH4, 4};
    default: return {DASH1, 1};
    }
}

// Workstation ids start at 1, while the windows and gcs arrays are indexed by ws - 1; an id that
// fails this test must not reach them.
bool valid(int ws)
{
    return ws >= 1 && ws <= RUV_MAX_WORKSTATIONS;
}

RuvTraversalState *state(RuvTraversalContext *ctx)
{
    return tsl_current(ctx->tsl);
}

Display *dpy()
{
    return ruv_x.display;
}

// The primitives ask this before their first request, because Xlib dereferences the display and
// the GC. It turns false once free_gc has dropped the current GC, and drawing then does nothing.
bool drawable()
{
    return ruv_x.display && ruv_x.current_window && ruv_x.current_gc;
}

/* ---- Colours -------------------------------------------------------------- */

unsigned long pixel_of(int ws, int index)
{
    // A one-bit screen has just two pixels, so the table's colours are not consulted: entry 0 is
    // white and every other entry is black. init_color_table gives the entries matching
    // components.
    if (ruv_x.depth == 1) {
        Screen *s = DefaultScreenOfDisplay(ruv_x.display);
        return index == 0 ? WhitePixelOfScreen(s) : BlackPixelOfScreen(s);
    }
    return xwin_entry_pixel(ws, index);
}

/* Every entry's X pixel into `packed`. */
void load_pixels(int ws)
{
    // Needs a valid ws, since the window array is indexed without a test here. The entries'
    // components must be in place first, as the pixels are derived from them.
    RuvGLColorTable *t = ruvgl_color_table(ws);
    for (int i = 0; i < RUV_COLORS; i++)
        t->packed[i] = static_cast<uint32_t>(pixel_of(ws, i));
    // XClearWindow paints with the window's background, so this must follow entry 0 before
    // x11_clear is called, or a changed background colour would not show on the next redraw.
    if (ruv_x.display && ruv_x.windows[ws - 1] && ruv_x.depth != 1)
        XSetWindowBackground(ruv_x.display, ruv_x.windows[ws - 1], t->packed[0]);
}

// Makes ws the target of the drawing that follows. Window and GC are switched separately, and each
// just when the workstation has one; the line caches are not touched, so they still describe the
// GC used before.
void use_workstation(int ws)
{
    if (!valid(ws))
        return;
    ruv_x.color_ws = ws;
    if (ruv_x.windows[ws - 1])
        ruv_x.current_window = ruv_x.windows[ws - 1];
    if (ruv_x.gcs[ws - 1])
        ruv_x.current_gc = ruv_x.gcs[ws - 1];
}

void set_color(RuvTraversalContext *ctx, int index)
{
    // The index is normalised before the comparison, so that the cache holds the index really used
    // in the table and two spellings of one colour cost a single request.
    index = ruvgl_color_index(index);
    if (index == ctx->color_cache)
        return;
    ctx->color_cache = index;
    XSetForeground(dpy(), ruv_x.current_gc, ruvgl_color_table(ctx->ws)->packed[index]);
}

// For colours that come with the data of a cell or face. It sends without comparing but still
// records the index: with interior colour 5 cached and a cell drawn in 9, the cache becomes 9, and
// the next set_color(5) sees a difference and sends 5 again. Without the record that primitive
// would come out in 9.
void data_color(RuvTraversalContext *ctx, int index)
{
    index = ruvgl_color_index(index);
    ctx->color_cache = index;
    XSetForeground(dpy(), ruv_x.current_gc, ruvgl_color_table(ctx->ws)->packed[index]);
}

// Only type 1 is solid; the other types use the dash list, which must be set by XSetDashes
// separately. CapNotLast leaves out the last pixel of a thin line, so pieces of a polyline that
// share a point do not draw it twice.
void set_line_attributes()
{
    XSetLineAttributes(dpy(), ruv_x.current_gc, static_cast<unsigned>(line_width_cache),
                       line_style_cache == 1 ? LineSolid : LineOnOffDash, CapNotLast, JoinRound);
}

void line_attributes(RuvTraversalState *s)
{
    // The dashes go to the GC before the style that uses them. Nothing is sent while the state
    // agrees with the cache, which is the usual case in a run of lines with the same attributes.
    if (s->line_type != line_style_cache) {
        line_style_cache = s->line_type;
        Dashes d = dashes(line_style_cache);
        XSetDashes(dpy(), ruv_x.current_gc, 0, d.list, d.n);
        set_line_attributes();
    }
    // The width is cut to whole pixels, 2.7 becoming 2. A negative one becomes 0, because
    // set_line_attributes casts it to unsigned and -1 would turn into an enormous width; X takes 0
    // as its thinnest line.
    if (s->line_width != static_cast<float>(line_width_cache)) {
        line_width_cache = static_cast<int>(s->line_width);
        if (line_width_cache < 0)
            line_width_cache = 0;
        set_line_attributes();
    }
}

/* ---- Device matrix -------------------------------------------------------- */

void set_device_matrix(int ws, const float *global, const float *orientation,
                       const float *mapping, const float *clip)
{
    // The size is asked for each time and not kept, so the first matrix made after a resize
    // already fits the new window.
    int w = 0, h = 0;
    wsl_get_size(ws, &w, &h);
    const float limits[4] = {clip[0], clip[1], clip[2], clip[3]};
    XlibSquare sq;
    x11_square(w, h, limits, &sq);
    // XRectangle has 16-bit fields, hence the casts. The rectangle comes from the same square as
    // the matrix, so what is cut off and where points land agree.
    XRectangle r;
    r.x = static_cast<short>(sq.clip[0]);
    r.y = static_cast<short>(sq.clip[1]);
    r.width = static_cast<unsigned short>(sq.clip[2]);
    r.height = static_cast<unsigned short>(sq.clip[3]);
    // The clip stays in the GC until the next matrix is set, and the server cuts all drawing to it
    // meanwhile. The matrix below is made even without a window or GC, as it needs only numbers.
    if (drawable())
        XSetClipRectangles(dpy(), ruv_x.current_gc, 0, 0, &r, 1, YXBanded);
    x11_make_device_matrix(global, orientation, mapping, &sq, device);
}

/* The view of the state's index; the default view when the workstation has
 * none of that index. */
RuvViewRep *view_of(int ws, int index)
{
    // May still be null when the workstation lacks view 0 too, so callers test the result.
    RuvViewRep *v = view_table_find(ws, index);
    return v ? v : view_table_find(ws, 0);
}

// Must run after a change of the view index or the global transform, because points are converted
// with `device` and not with the state. Without any view the former matrix and clip stay in force.
void device_from_state(RuvTraversalContext *ctx)
{
    RuvTraversalState *s = state(ctx);
    RuvViewRep *v = view_of(ctx->ws, s->view_index);
    if (v)
        set_device_matrix(ctx->ws, s->global_transform, v->orientation, v->mapping, v->clip);
}

// Sends the state's attributes to the GC without comparing them with the caches, for the moments
// when the caches cannot be trusted to describe it: at the start of a traversal, when another
// workstation's GC may have been in use, and after an executed structure has changed it.
void reset_gc(RuvTraversalContext *ctx)
{
    RuvTraversalState *s = state(ctx);
    // The caches are set before the test for a window, so that they agree with the state in either
    // case. The foreground starts as the line colour; a primitive of another colour replaces it
    // through set_color.
    ctx->color_cache = ruvgl_color_index(s->line_color);
    line_style_cache = s->line_type;
    line_width_cache = static_cast<int>(s->line_width);
    if (line_width_cache < 0)
        line_width_cache = 0;
    if (!drawable())
        return;
    XSetForeground(dpy(), ruv_x.current_gc, ruvgl_color_table(ctx->ws)->packed[ctx->color_cache]);
    // Rebuilds the clip rectangle as well as the matrix, since both belong to the view.
    device_from_state(ctx);
    Dashes d = dashes(line_style_cache);
    XSetDashes(dpy(), ruv_x.current_gc, 0, d.list, d.n);
    set_line_attributes();
}

/* ---- Points --------------------------------------------------------------- */

std::vector<XPoint> points(const float *x, const float *y, const float *z, float z0, int first,
                           int count)
{
    // Coordinates come as separate arrays of x, y and z; a null z puts all the points at z0. The
    // count must not be negative, as the cast would make it a huge size.
    std::vector<XPoint> p(static_cast<std::size_t>(count));
    for (int i = 0; i < count; i++)
        p[i] = x11_device_point(device, x[first + i], y[first + i], z ? z[first + i] : z0);
    return p;
}

void draw_lines(const std::vector<XPoint> &p)
{
    // Long polylines go out in several requests that share their end points. For 300 points the
    // pieces are 0 to 127, 127 to 254 and 254 to 299, with 128, 128 and 46 points; without the
    // shared points there would be gaps between pieces.
    std::vector<int> starts, counts;
    x11_polyline_pieces(static_cast<int>(p.size()), &starts, &counts);
    for (std::size_t k = 0; k < starts.size(); k++)
        XDrawLines(dpy(), ruv_x.current_window, ruv_x.current_gc,
                   const_cast<XPoint *>(&p[starts[k]]), counts[k], CoordModeOrigin);
}

/* A polygon is filled whole, however many points it has. */
void fill(std::vector<XPoint> &p, int shape = Convex)
{
    // One or two points enclose no area and send no request. The shape tells the server what it
    // may assume about the outline; callers that pass none get Convex.
    if (p.size() >= 3)
        XFillPolygon(dpy(), ruv_x.current_window, ruv_x.current_gc, p.data(),
                     static_cast<int>(p.size()), shape, CoordModeOrigin);
}

/* ---- Primitives ----------------------------------------------------------- */

void polyline_n(RuvTraversalContext *ctx, void *data, bool three)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvPointsData *d = static_cast<const RuvPointsData *>(data);
    set_color(ctx, s->line_color);
    line_attributes(s);
    // All x come first, then all y, then all z. With n = 3, x is at 0 to 2, y at 3 to 5 and z at 6
    // to 8. The two-dimensional form has no third block and takes the state's default z.
    const float *x = d->coords, *y = x + d->n, *z = three ? y + d->n : nullptr;
    draw_lines(points(x, y, z, s->default_z, 0, d->n));
}
// The element table holds plain function pointers, so each pair of forms is bound to its flag by
// two small functions, here and below.
void el_polyline(RuvTraversalContext *c, void *d) { polyline_n(c, d, false); }
void el_polyline3(RuvTraversalContext *c, void *d) { polyline_n(c, d, true); }

void polyline_set(RuvTraversalContext *ctx, void *data, bool three)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvPolylineSetData *d = static_cast<const RuvPolylineSetData *>(data);
    // Only sets with bare coordinates are drawn; with any other vertex flag the element is passed
    // over.
    if (d->vertex_flag != 0)
        return;
    set_color(ctx, s->line_color);
    line_attributes(s);
    // The total over all the lines is needed before anything is drawn, since the y block begins
    // after the x of every line and not after those of the first.
    int n = ruv_set_points(d->ends, d->lines);
    const float *x = d->coords, *y = x + n, *z = three ? y + n : nullptr;
    for (int m = 0; m < d->lines; m++) {
        int first, last;
        // The range includes its last index, hence the + 1: points 4 to 6 make a count of 3. A
        // line without a usable range is skipped and the others are still drawn.
        if (ruv_loop_range(d->ends, d->lines, m, &first, &last))
            draw_lines(points(x, y, z, s->default_z, first, last - first + 1));
    }
}
void el_polyline_set(RuvTraversalContext *c, void *d) { polyline_set(c, d, false); }
void el_polyline_set3(RuvTraversalContext *c, void *d) { polyline_set(c, d, true); }

void disjoint(RuvTraversalContext *ctx, void *data, bool three)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvDisjointData *d = static_cast<const RuvDisjointData *>(data);
    set_color(ctx, s->line_color);
    line_attributes(s);
    // Two points to a segment, so segment i runs from point 2i to point 2i + 1: segment 3 joins
    // points 6 and 7.
    int n = 2 * d->segments;
    const float *x = d->coords, *y = x + n, *z = three ? y + n : nullptr;
    std::vector<XPoint> p = points(x, y, z, s->default_z, 0, n);
    std::vector<XSegment> seg(static_cast<std::size_t>(d->segments));
    for (int i = 0; i < d->segments; i++)
        seg[i] = {p[2 * i].x, p[2 * i].y, p[2 * i + 1].x, p[2 * i + 1].y};
    // All segments go in one call. Taking the array's address is pointless for an empty set, so
    // that sends nothing.
    if (!seg.empty())
        XDrawSegments(dpy(), ruv_x.current_window, ruv_x.current_gc, seg.data(),
                      static_cast<int>(seg.size()));
}
void el_disjoint(RuvTraversalContext *c, void *d) { disjoint(c, d, false); }
void el_disjoint3(RuvTraversalContext *c, void *d) { disjoint(c, d, true); }

void fill_area(RuvTraversalContext *ctx, void *data, bool three)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvPointsData *d = static_cast<const RuvPointsData *>(data);
    // The colour is the interior colour, not the line colour, and no line attributes are sent
    // because a fill does not use them.
    set_color(ctx, s->interior_color);
    const float *x = d->coords, *y = x + d->n, *z = three ? y + d->n : nullptr;
    std::vector<XPoint> p = points(x, y, z, s->default_z, 0, d->n);
    fill(p);
}
void el_fill_area(RuvTraversalContext *c, void *d) { fill_area(c, d, false); }
void el_fill_area3(RuvTraversalContext *c, void *d) { fill_area(c, d, true); }

/* Each set filled whole; hollow sets outlined and closed back to their
 * first point. */
void area_set(RuvTraversalContext *ctx, void *data, bool three, bool hollow)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvFillAreaSetData *d = static_cast<const RuvFillAreaSetData *>(data);
    // An outline counts as a line and takes the line colour; a filled set takes the interior
    // colour.
    if (hollow)
        set_color(ctx, s->line_color);
    else
        set_color(ctx, s->interior_color);
    int n = ruv_set_points(d->ends, d->sets);
    const float *x = d->coords, *y = x + n, *z = three ? y + n : nullptr;
    for (int m = 0; m < d->sets; m++) {
        int first, last;
        if (!ruv_loop_range(d->ends, d->sets, m, &first, &last))
            continue;
        std::vector<XPoint> p = points(x, y, z, s->default_z, first, last - first + 1);
        if (hollow) {
            // Needs at least one point in the range. Four points become a polyline of five, whose
            // last segment is the closing edge.
            p.push_back(p.front());
            draw_lines(p);
        } else {
            fill(p);
        }
    }
}
void el_fill_area_set(RuvTraversalContext *c, void *d) { area_set(c, d, false, false); }
void el_fill_area_set3(RuvTraversalContext *c, void *d) { area_set(c, d, true, false); }
void el_hollow_set3(RuvTraversalContext *c, void *d) { area_set(c, d, true, true); }

void el_cell_array(RuvTraversalContext *ctx, void *data)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvCellArrayData *d = static_cast<const RuvCellArrayData *>(data);
    // The block is the part of the colour array that is drawn, and its size divides the rectangle:
    // from x0 = 0 to x1 = 1 in 4 columns, each cell is 0.25 wide. An empty block is refused first,
    // which also keeps the divisions below from a zero divisor.
    int nc = d->block_columns, nr = d->block_rows;
    if (nc < 1 || nr < 1 || !d->colors)
        return;
    float x0 = d->p[0], x1 = d->p[1], y0 = d->q[0], y1 = d->q[1];
    float dx = (x1 - x0) / nc, dy = (y1 - y0) / nr;
    float y = y0;
    for (int i = 0; i < nr; i++, y += dy) {
        float x = x0;
        for (int j = 0; j < nc; j++, x += dx) {
            // Colours lie row by row in the whole array, not in the block. With 10 columns, first
            // row 1 and first column 2, the first cell takes entry 12. A cell outside the array is
            // left undrawn, but the loop headers still advance x and y, so its neighbours keep
            // their places.
            long r = d->first_row + i, c = d->first_column + j;
            if (r < 0 || r >= d->rows || c < 0 || c >= d->columns)
                continue;
            data_color(ctx, d->colors[r * d->columns + c]);
            // The corners go round the cell; taken crosswise they would make a bow tie instead of
            // a rectangle.
            std::vector<XPoint> p = {x11_device_point(device, x, y, s->default_z),
                                     x11_device_point(device, x + dx, y, s->default_z),
                                     x11_device_point(device, x + dx, y + dy, s->default_z),
                                     x11_device_point(device, x, y + dy, s->default_z)};
            fill(p);
        }
    }
}

/* Every triangle outlined with all three of its edges. */
void el_tri_mesh3(RuvTraversalContext *ctx, void *data)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvTriMeshData *d = static_cast<const RuvTriMeshData *>(data);
    // The flag decides how many floats a vertex takes, so values outside 1 to 3 are refused before
    // the size is used as a stride.
    if (d->vertex_flag < 1 || d->vertex_flag > 3)
        return;
    set_color(ctx, s->interior_color);
    int size = ruv_vertex3_size(d->vertex_flag);
    for (int t = 0; t < d->triangles; t++) {
        // A null result means that the triangle has no usable corners, and it alone is skipped.
        const int *c = ruv_triangle_corners(d, t);
        if (!c)
            continue;
        // The fourth point repeats the first, so that the polyline closes. The position is read
        // from the first three floats of a vertex; whatever follows them in the stride is not used
        // here.
        XPoint p[4];
        for (int k = 0; k < 3; k++) {
            const float *v = d->vertex_data + static_cast<std::size_t>(c[k]) * size;
            p[k] = x11_device_point(device, v[0], v[1], v[2]);
        }
        p[3] = p[0];
        XDrawLines(dpy(), ruv_x.current_window, ruv_x.current_gc, p, 4, CoordModeOrigin);
    }
}

void mesh(RuvTraversalContext *ctx, void *data, bool rect)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvMeshData *d = static_cast<const RuvMeshData *>(data);
    int cols = d->columns, rows = d->rows;
    // The rule chooses where colours come from: 1 the interior colour for the whole mesh, 2 a
    // colour for each facet, 3 a vertex's colour for each facet. Facet colours win when both kinds
    // are present, and flags without their array draw nothing.
    int rule;
    if (d->facet_flag == 0 && d->vertex_flag == 0)
        rule = 1;
    else if (d->facet_flag == 1 && d->facet_colors)
        rule = 2;
    else if (d->vertex_flag == 1 && d->vertex_colors)
        rule = 3;
    else
        return;
    if (rule == 1)
        set_color(ctx, s->interior_color);
    // A rectangular mesh has one x for each column and one y for each row; otherwise x and y are
    // given for every vertex. Z is given by vertex in both, or is the default. With 4 columns, the
    // vertex at row 2, column 1 is number 9.
    auto vertex = [&](int r, int c) {
        long i = static_cast<long>(r) * cols + c;
        float x = rect ? d->x[c] : d->x[i];
        float y = rect ? d->y[r] : d->y[i];
        float z = d->z ? d->z[i] : s->default_z;
        return x11_device_point(device, x, y, z);
    };
    // A facet needs the next row and column, so a mesh of a single row or column draws nothing.
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < cols; c++) {
            // A row has one facet fewer than vertices: with 4 columns, the facet at row 2, column
            // 1 has colour 2 * 3 + 1 = 7. Under rule 3 it takes the colour of its lowest-numbered
            // vertex, here 2 * 4 + 1 = 9.
            if (rule == 2)
                data_color(ctx, d->facet_colors[static_cast<long>(r) * (cols - 1) + c]);
            else if (rule == 3)
                data_color(ctx, d->vertex_colors[static_cast<long>(r) * cols + c]);
            std::vector<XPoint> p = {vertex(r, c), vertex(r + 1, c), vertex(r + 1, c + 1),
                                     vertex(r, c + 1)};
            fill(p);
        }
}
void el_quad_mesh(RuvTraversalContext *c, void *d) { mesh(c, d, false); }
void el_rect_mesh(RuvTraversalContext *c, void *d) { mesh(c, d, true); }

void el_polyhedron(RuvTraversalContext *ctx, void *data)
{
    if (!drawable())
        return;
    const RuvPolyhedronData *d = static_cast<const RuvPolyhedronData *>(data);
    // The corners of all faces lie in one list, one face after another. The list is advanced
    // before any of the tests that skip a face, so that the next face still starts at its own
    // corners; a negative length moves it by nothing.
    const int *corner = d->corners;
    for (int f = 0; f < d->faces; f++) {
        int len = d->face_lengths[f];
        const int *c = corner;
        corner += len > 0 ? len : 0;
        if (len < 1)
            continue;
        // One corner outside the vertices drops the whole face, before its colours or coordinates
        // are read through that index.
        bool ok = true;
        for (int k = 0; k < len; k++)
            ok = ok && c[k] >= 0 && c[k] < d->vertices;
        if (!ok)
            continue;
        int color;
        if (d->vertex_flag == 1 && d->vertex_colors) {
            // The face takes the mean of its corners' colour indices, rounded toward zero: 3, 4
            // and 6 give 13 / 3 = 4. It is a mean of table positions and not of colours, so it
            // blends well only where neighbouring entries are similar.
            long sum = 0;
            for (int k = 0; k < len; k++)
                sum += d->vertex_colors[c[k]];
            color = static_cast<int>(sum / len);
        } else if (d->facet_flag == 1 && d->facet_colors) {
            color = d->facet_colors[f];
        } else {
            // A face with neither kind of colour is not drawn; the interior colour does not stand
            // in.
            continue;
        }
        data_color(ctx, color);
        std::vector<XPoint> p(static_cast<std::size_t>(len));
        for (int k = 0; k < len; k++)
            p[k] = x11_device_point(device, d->x[c[k]], d->y[c[k]], 0);
        fill(p);
    }
}

/* ---- Text ----------------------------------------------------------------- */

void text_polyline(int n, float *x, float *y)
{
    // Called back by PStrokeText for each stroke. A count of 0 or less gives an empty array
    // instead of a huge one, and a single point draws nothing.
    std::vector<XPoint> p(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; i++)
        p[i] = x11_device_point(device, x[i], y[i], 0);
    if (n > 1)
        XDrawLines(dpy(), ruv_x.current_window, ruv_x.current_gc, p.data(), n, CoordModeOrigin);
}

// The form for annotation texts, whose strokes arrive with a z of their own.
void text_polyline3(int n, float *x, float *y, float *z)
{
    std::vector<XPoint> p(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; i++)
        p[i] = x11_device_point(device, x[i], y[i], z[i]);
    if (n > 1)
        XDrawLines(dpy(), ruv_x.current_window, ruv_x.current_gc, p.data(), n, CoordModeOrigin);
}

void fill_text_triangle(float v[6])
{
    // The six floats are x and y of three corners in turn.
    std::vector<XPoint> p = {x11_device_point(device, v[0], v[1], 0),
                             x11_device_point(device, v[2], v[3], 0),
                             x11_device_point(device, v[4], v[5], 0)};
    fill(p);
}

int fill_text_mark(int) { return 0; }

/* Text lines are solid and one pixel wide; annotation texts other than the
 * 2-D one leave the state so. */
void force_solid(RuvTraversalState *s, bool write_state)
{
    // The test is against the GC's last values, not the state's. If write_state is false and the
    // state has type 2, the cache goes to 1 here, and the next polyline sees 2 against 1 and
    // brings its dashes back. If it is true, the later lines stay solid too. When the GC is solid
    // already, the state is left alone in both cases.
    if (line_style_cache != 1 || line_width_cache != 1) {
        line_style_cache = 1;
        line_width_cache = 1;
        Dashes d = dashes(1);
        XSetDashes(dpy(), ruv_x.current_gc, 0, d.list, d.n);
        set_line_attributes();
        if (write_state) {
            s->line_type = 1;
            s->line_width = 1.0f;
        }
    }
}

void el_text(RuvTraversalContext *ctx, void *data)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    const RuvTextData *d = static_cast<const RuvTextData *>(data);
    set_color(ctx, s->text.color);
    force_solid(s, false);
    // Font 1 is filled, triangle by triangle; the other fonts are drawn as strokes.
    if (s->text.font == 1)
        PFillText(d->x, d->y, d->string, &s->text, fill_text_triangle, fill_text_mark, nullptr);
    else
        PStrokeText(d->x, d->y, d->string, &s->text, text_polyline);
}

/* Annotation texts: under a view other than 0 the strokes come in
 * normalised coordinates of that view's clip limits. */
template <class Draw>
void annot(RuvTraversalContext *ctx, bool write_state, Draw draw)
{
    if (!drawable())
        return;
    RuvTraversalState *s = state(ctx);
    set_color(ctx, s->text.color);
    force_solid(s, write_state);
    RuvViewRep *v = view_of(ctx->ws, s->view_index);
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The strokes are already normalised, so the matrix for them is made of identities and does no
    // more than place the view's square in the window. With the view's own matrices in it, the
    // strokes would be transformed twice.
    if (s->view_index != 0 && v)
        set_device_matrix(ctx->ws, I, I, I, v->clip);
    // The text routine still needs the real view, to find where the annotation's reference point
    // falls.
    const float *mapping = v ? v->mapping : I, *orientation = v ? v->orientation : I;
    draw(s, mapping, orientation);
    // Puts back the matrix of the state; otherwise the next primitive would be drawn as if its
    // coordinates were normalised.
    if (s->view_index != 0 && v)
        device_from_state(ctx);
}

void el_annot_text(RuvTraversalContext *ctx, void *data)
{
    const RuvAnnotTextData *d = static_cast<const RuvAnnotTextData *>(data);
    // The two-dimensional form takes the default z and keeps the state's line attributes, so the
    // lines after it regain their style.
    annot(ctx, false, [&](RuvTraversalState *s, const float *m, const float *o) {
        PStrokeAnnotText(d->x, d->y, s->default_z, d->string, m, o, s->global_transform, &s->annot,
                         &s->text, text_polyline3);
    });
}

void el_annot_text3(RuvTraversalContext *ctx, void *data)
{
    const RuvAnnotTextData *d = static_cast<const RuvAnnotTextData *>(data);
    annot(ctx, true, [&](RuvTraversalState *s, const float *m, const float *o) {
        PStrokeAnnotText(d->x, d->y, d->z, d->string, m, o, s->global_transform, &s->annot,
                         &s->text, text_polyline3);
    });
}

void el_annot_text_set(RuvTraversalContext *ctx, void *data)
{
    const RuvAnnotTextSetData *d = static_cast<const RuvAnnotTextSetData *>(data);
    annot(ctx, true, [&](RuvTraversalState *s, const float *m, const float *o) {
        PStrokeAnnotTextSet(d->count, d->refs, s->default_z, d->strings, d->size, m, o,
                            s->global_transform, &s->annot, &s->text, text_polyline3);
    });
}

void el_annot_text_set3(RuvTraversalContext *ctx, void *data)
{
    const RuvAnnotTextSetData *d = static_cast<const RuvAnnotTextSetData *>(data);
    annot(ctx, true, [&](RuvTraversalState *s, const float *m, const float *o) {
        PStrokeAnnotTextSet3(d->count, d->refs, d->strings, d->size, m, o, s->global_transform,
                             &s->annot, &s->text, text_polyline3);
    });
}

/* ---- Elements that only print, store or do nothing ------------------------ */

template <int TYPE>
void el_not_implemented(RuvTraversalContext *ctx, void *)
{
    // NAMES and TYPES run in parallel, and the loop below counts ten of each; a new entry needs a
    // place in both and a larger bound.
    static const char *const NAMES[] = {"PPolymarker", "PPolymarker3", "PText3",
                                        "PFillAreaWData", "PFillAreaSetWData",
                                        "PFillAreaSetWData3", "PCellArray3", "PSetMarkerType",
                                        "PSetMarkerScale", "PSetInteriorStyleIndex"};
    static const int TYPES[] = {6, 7, 9, 12, 16, 17, 19, 54, 55, 72};
    // This type still sets the foreground and the colour cache to the text colour before it prints
    // its message.
    if (TYPE == RUV_EL_TEXT3 && drawable())
        set_color(ctx, state(ctx)->text.color);
    for (int i = 0; i < 10; i++)
        if (TYPES[i] == TYPE)
            std::printf("%s not yet implemented\n\n", NAMES[i]);
}

void el_nothing(RuvTraversalContext *, void *) {}

// The field is a template argument, so each use makes a plain function that fits the element table
// without any data of its own. The new value reaches the GC with the next primitive that uses it.
template <class T, class M, M RuvTraversalState::*F>
void store(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->*F = static_cast<const T *>(data)->value;
}
// The payload's type and the field's type must both match; a float field under the integer macro
// does not compile.
#define X11_STORE_INT(field) store<RuvIntData, int, &RuvTraversalState::field>
#define X11_STORE_FLOAT(field) store<RuvFloatData, float, &RuvTraversalState::field>

// The annotation and text attributes lie in structures nested in the state, which a pointer to a
// member of the state itself does not reach; hence these handlers written out one by one.
void el_annot_style(RuvTraversalContext *c, void *d) { state(c)->annot.style = static_cast<RuvIntData *>(d)->value; }
void el_annot_align(RuvTraversalContext *c, void *d)
{
    state(c)->annot.halign = static_cast<RuvInt2Data *>(d)->h;
    state(c)->annot.valign = static_cast<RuvInt2Data *>(d)->v;
}
void el_annot_height(RuvTraversalContext *c, void *d) { state(c)->annot.height = static_cast<RuvFloatData *>(d)->value; }
void el_annot_up(RuvTraversalContext *c, void *d)
{
    state(c)->annot.up[0] = static_cast<RuvFloat2Data *>(d)->x;
    state(c)->annot.up[1] = static_cast<RuvFloat2Data *>(d)->y;
}
void el_annot_path(RuvTraversalContext *c, void *d) { state(c)->annot.path = static_cast<RuvIntData *>(d)->value; }
void el_text_font(RuvTraversalContext *c, void *d) { state(c)->text.font = static_cast<RuvIntData *>(d)->value; }
void el_text_precision(RuvTraversalContext *c, void *d) { state(c)->text.precision = static_cast<RuvIntData *>(d)->value; }
void el_char_expansion(RuvTraversalContext *c, void *d) { state(c)->text.expansion = static_cast<RuvFloatData *>(d)->value; }
void el_char_spacing(RuvTraversalContext *c, void *d) { state(c)->text.spacing = static_cast<RuvFloatData *>(d)->value; }
void el_text_color(RuvTraversalContext *c, void *d) { state(c)->text.color = static_cast<RuvIntData *>(d)->value; }
void el_char_height(RuvTraversalContext *c, void *d) { state(c)->text.height = static_cast<RuvFloatData *>(d)->value; }
void el_char_up(RuvTraversalContext *c, void *d)
{
    state(c)->text.up[0] = static_cast<RuvFloat2Data *>(d)->x;
    state(c)->text.up[1] = static_cast<RuvFloat2Data *>(d)->y;
}
void el_text_path(RuvTraversalContext *c, void *d) { state(c)->text.path = static_cast<RuvIntData *>(d)->value; }
void el_text_align(RuvTraversalContext *c, void *d)
{
    state(c)->text.halign = static_cast<RuvInt2Data *>(d)->h;
    state(c)->text.valign = static_cast<RuvInt2Data *>(d)->v;
}

void el_view_index(RuvTraversalContext *ctx, void *data)
{
    RuvTraversalState *s = state(ctx);
    // The index is kept as given even if the workstation has no such view and the default one is
    // used, and annotation texts test the kept number.
    s->view_index = static_cast<RuvIntData *>(data)->value;
    RuvViewRep *v = view_of(ctx->ws, s->view_index);
    if (v)
        std::memcpy(s->view_orientation, v->orientation, sizeof s->view_orientation);
    device_from_state(ctx);
}

void el_global_transform(RuvTraversalContext *ctx, void *data)
{
    // The matrix replaces the former one; nothing is multiplied here. `device` must be rebuilt at
    // once, as the primitives do not look at the transform again.
    std::memcpy(state(ctx)->global_transform, static_cast<RuvMatrixData *>(data)->m,
                sizeof(float) * 16);
    device_from_state(ctx);
}

// The structure may have changed the GC, the line caches and `device` on its way. reset_gc brings
// all of them back to the state that is current once it has run, so that the caller's next
// primitive is drawn with the caller's attributes.
int x11_execute_structure(RuvTraversalContext *ctx, RuvElement *first)
{
    ruv_execute_elements(ctx, &elements, first);
    reset_gc(ctx);
    return 0;
}

void el_execute_struct(RuvTraversalContext *ctx, void *data)
{
    int id = static_cast<RuvIntData *>(data)->value;
    // An unknown id is passed over without a message, and the traversal goes on.
    if (ruv_struct_known(id))
        x11_execute_structure(ctx, ruv_struct_first(id));
}

void el_reference_struct(RuvTraversalContext *ctx, void *data)
{
    // Unlike an executed structure, no reset follows: the GC, the caches and the matrix stay as
    // the referenced elements left them.
    ruv_run_elements(ctx, &elements, ruv_struct_first(static_cast<RuvIntData *>(data)->value));
}

void el_user_defined(RuvTraversalContext *ctx, void *data)
{
    RuvUserDefinedData *d = static_cast<RuvUserDefinedData *>(data);
    RuvTraversalState *s = state(ctx);
    RuvViewRep *v = view_of(ctx->ws, s->view_index);
    int w = 0, h = 0;
    wsl_get_size(ctx->ws, &w, &h);
    // The callback receives the context and the element table along with the view, so it can draw
    // through the same handlers. Without a view there are no matrices to hand over, and it is not
    // called.
    if (d->draw && v)
        d->draw(d->data, v->orientation, v->mapping, v->clip, w, h, ctx, &elements);
}

void fill_elements()
{
    // Types without an entry below keep a null handler.
    std::memset(&elements, 0, sizeof elements);
    RuvElementFn *t = elements.fn;
    t[RUV_EL_ANNOT_TEXT] = el_annot_text;
    t[RUV_EL_ANNOT_TEXT3] = el_annot_text3;
    t[RUV_EL_POLYLINE] = el_polyline;
    t[RUV_EL_POLYLINE3] = el_polyline3;
    t[RUV_EL_POLYLINE_SET_DATA] = el_polyline_set;
    t[RUV_EL_POLYLINE_SET_DATA3] = el_polyline_set3;
    t[RUV_EL_POLYMARKER] = el_not_implemented<RUV_EL_POLYMARKER>;
    t[RUV_EL_POLYMARKER3] = el_not_implemented<RUV_EL_POLYMARKER3>;
    t[RUV_EL_TEXT] = el_text;
    t[RUV_EL_TEXT3] = el_not_implemented<RUV_EL_TEXT3>;
    t[RUV_EL_FILL_AREA] = el_fill_area;
    t[RUV_EL_FILL_AREA3] = el_fill_area3;
    t[RUV_EL_FILL_AREA_DATA] = el_not_implemented<RUV_EL_FILL_AREA_DATA>;
    t[RUV_EL_FILL_AREA_DATA3] = el_nothing;
    t[RUV_EL_FILL_AREA_SET] = el_fill_area_set;
    t[RUV_EL_FILL_AREA_SET3] = el_fill_area_set3;
    t[RUV_EL_FILL_AREA_SET_DATA] = el_not_implemented<RUV_EL_FILL_AREA_SET_DATA>;
    t[RUV_EL_FILL_AREA_SET_DATA3] = el_not_implemented<RUV_EL_FILL_AREA_SET_DATA3>;
    t[RUV_EL_CELL_ARRAY] = el_cell_array;
    t[RUV_EL_CELL_ARRAY3] = el_not_implemented<RUV_EL_CELL_ARRAY3>;
    t[RUV_EL_DISJOINT_POLYLINE] = el_disjoint;
    t[RUV_EL_DISJOINT_POLYLINE3] = el_disjoint3;
    t[RUV_EL_TRI_MESH_DATA3] = el_tri_mesh3;
    // One handler serves the flat and the spatial form, as mesh() tells them apart by whether the
    // data has a z array.
    t[RUV_EL_QUAD_MESH_DATA] = el_quad_mesh;
    t[RUV_EL_QUAD_MESH_DATA3] = el_quad_mesh;
    t[RUV_EL_RECT_MESH_DATA] = el_rect_mesh;
    t[RUV_EL_RECT_MESH_DATA3] = el_rect_mesh;
    t[RUV_EL_POLYHEDRON_DATA] = el_polyhedron;
    t[RUV_EL_HOLLOW_FILL_AREA_SET3] = el_hollow_set3;
    t[RUV_EL_ANNOT_TEXT_SET] = el_annot_text_set;
    t[RUV_EL_ANNOT_TEXT_SET3] = el_annot_text_set3;

    t[RUV_EL_LINE_STYLE] = X11_STORE_INT(line_type);
    t[RUV_EL_LINE_WIDTH] = X11_STORE_FLOAT(line_width);
    t[RUV_EL_LINE_COLOR] = X11_STORE_INT(line_color);
    t[RUV_EL_LINE_SHADE] = X11_STORE_INT(line_shading);
    t[RUV_EL_MARKER_TYPE] = el_not_implemented<RUV_EL_MARKER_TYPE>;
    t[RUV_EL_MARKER_SCALE] = el_not_implemented<RUV_EL_MARKER_SCALE>;
    t[RUV_EL_MARKER_COLOR] = X11_STORE_INT(marker_color);
    t[RUV_EL_ANNOT_STYLE] = el_annot_style;
    t[RUV_EL_ANNOT_ALIGN] = el_annot_align;
    t[RUV_EL_ANNOT_HEIGHT] = el_annot_height;
    t[RUV_EL_ANNOT_UP] = el_annot_up;
    t[RUV_EL_ANNOT_PATH] = el_annot_path;
    t[RUV_EL_TEXT_FONT] = el_text_font;
    t[RUV_EL_TEXT_PRECISION] = el_text_precision;
    t[RUV_EL_CHAR_EXPANSION] = el_char_expansion;
    t[RUV_EL_CHAR_SPACING] = el_char_spacing;
    t[RUV_EL_TEXT_COLOR] = el_text_color;
    t[RUV_EL_CHAR_HEIGHT] = el_char_height;
    t[RUV_EL_CHAR_UP] = el_char_up;
    t[RUV_EL_TEXT_PATH] = el_text_path;
    t[RUV_EL_TEXT_ALIGN] = el_text_align;
    t[RUV_EL_INTERIOR_STYLE] = X11_STORE_INT(interior_style);
    t[RUV_EL_INTERIOR_STYLE_INDEX] = el_not_implemented<RUV_EL_INTERIOR_STYLE_INDEX>;
    t[RUV_EL_INTERIOR_COLOR] = X11_STORE_INT(interior_color);
    t[RUV_EL_INTERIOR_SHADING] = X11_STORE_INT(interior_shading);
    t[RUV_EL_INTERIOR_REFLECT] = X11_STORE_INT(interior_reflect);
    // Covers every type from RUV_EL_AREA_PROPERTIES up to but not including RUV_EL_DEFAULT_Z, and
    // so relies on the order of those constants. A handler for a type within the range must be
    // assigned after this loop, which would otherwise overwrite it.
    for (int type = RUV_EL_AREA_PROPERTIES; type < RUV_EL_DEFAULT_Z; type++)
        t[type] = el_nothing;
    t[RUV_EL_DEFAULT_Z] = X11_STORE_FLOAT(default_z);
    t[RUV_EL_USER_DEFINED] = el_user_defined;
    t[RUV_EL_VIEW_INDEX] = el_view_index;
    t[RUV_EL_GLOBAL_TRANSFORM] = el_global_transform;
    t[RUV_EL_GLOBAL_TRANSFORM3] = el_global_transform;
    t[RUV_EL_LABEL] = el_nothing;
    t[RUV_EL_SOLVED_ZONE_EDGE] = el_nothing;
    t[RUV_EL_EXECUTE_STRUCT] = el_execute_struct;
    t[RUV_EL_REFERENCE_STRUCT] = el_reference_struct;
}

/* ---- Control slots -------------------------------------------------------- */

int x11_clear(int ws)
{
    if (wsl_is_closed(ws) != 0)
        return 0;
    current_ws = ws;
    // Must come before the clearing, since XClearWindow acts on the current window, which may be
    // another workstation's.
    use_workstation(ws);
    if (ruv_x.display && ruv_x.current_window)
        XClearWindow(ruv_x.display, ruv_x.current_window);
    return 0;
}

int x11_end_frame(int ws)
{
    current_ws = ws;
    // Xlib collects requests in a buffer; without the flush the end of a frame could stay there
    // until some later call sends it.
    if (ruv_x.display)
        XFlush(ruv_x.display);
    return 0;
}

int x11_redraw(int ws)
{
    if (wsl_is_closed(ws) != 0 || !valid(ws))
        return 0;
    // The context and its stack live for this one redraw, and tsl_free must follow the traversal.
    // The pixels are loaded before the clearing, which uses the background they set, and the GC is
    // reset before the first element is drawn.
    RuvTraversalContext ctx;
    RuvTslStack stack{};
    ruv_context_init(&ctx, &stack, ws);
    use_workstation(ws);
    load_pixels(ws);
    x11_clear(ws);
    reset_gc(&ctx);
    wsl_traverse(&ctx, ws);
    tsl_free(&stack);
    return 0;
}

int x11_expose(int ws, int, int, int, int)
{
    // The exposed rectangle is ignored: no copy of the picture is kept to repair from, so the
    // whole window is drawn again.
    return x11_redraw(ws);
}

void init_color_table(int ws)
{
    RuvGLColorTable *t = ruvgl_color_table(ws);
    ruvgl_init_color_table(ws);
    t->count = RUV_COLORS;
    // Makes the components agree with pixel_of on a one-bit screen: entry 0 white, all others
    // black.
    if (ruv_x.depth == 1) {
        t->red[0] = t->green[0] = t->blue[0] = 1;
        for (int i = 1; i < RUV_COLORS; i++)
            t->red[i] = t->green[i] = t->blue[i] = 0;
    }
    // Screens with colour cells get the cube stored first; the pixels of the entries are then
    // loaded last, from the finished table.
    if ((ruv_x.depth == 8 || ruv_x.color_index) && ruv_x.display)
        x11_store_color_cube(ruv_x.display);
    load_pixels(ws);
}

/* A window of Ruv's own.  A screen whose visual Ruv cannot draw on refuses
 * the workstation, and the engine goes on. */
int x11_open(int ws, const char *, int)
{
    // Returns 1 for a refusal and 0 once the window, its GC and its colours are ready.
    if (wsl_is_closed(ws) != 0 || !valid(ws))
        return 1;
    if (xwin_refused_under_xt("POpenWorkstation"))
        return 1;
    Display *d = xwin_display();
    if (!d)
        return 1;
    int screen = DefaultScreen(d);
    Visual *visual = DefaultVisual(d, screen);
    int depth = DefaultDepth(d, screen);
    Colormap cmap = DefaultColormap(d, screen);
    ruv_x.visual = visual;
    ruv_x.depth = depth;
    // A visual whose three masks are all zero has no bits for red, green and blue in its pixels:
    // they are indices into a colormap.
    ruv_x.color_index = visual->red_mask == 0 && visual->green_mask == 0 && visual->blue_mask == 0;
    if (depth == 8 || (ruv_x.color_index && depth > 1)) {
        // The colormap is made for the first such window and kept with its base pixel in the
        // display defaults, where later windows find it. If it cannot be made, nothing is recorded
        // and a later open tries again.
        if (!ruv_display_defaults.colormap) {
            int base = 0;
            Colormap made = 0;
            if (x11_setup_colormap(d, RootWindow(d, screen), visual, &made, &base, ws) != 0) {
                std::printf("ruv: can't work with depth=%d\n", depth);
                return 1;
            }
            ruv_display_defaults.colormap = made;
            ruv_display_defaults.base_pixel = base;
        }
        cmap = ruv_display_defaults.colormap;
    } else if (depth == 12 || depth == 15 || depth == 16 || depth == 24) {
        x11_init_pixel_format(d, visual);
    } else if (depth != 1) {
        std::printf("ruv: can't work with depth=%d\n", depth);
        return 1;
    }
    ruv_window_mode = 2;
    // The window comes before the GC, because X makes a GC for the screen and depth of a drawable.
    Window win = xwin_create_window(ws, visual, depth, cmap);
    if (!win) {
        std::fprintf(stderr, "cannot create windows.\n");
        return 1;
    }
    XGCValues v{};
    Screen *s = ScreenOfDisplay(d, screen);
    // Starting values only; set_color or reset_gc puts in the foreground that drawing really uses.
    v.foreground = depth == 1 ? BlackPixelOfScreen(s) : 7;
    v.background = depth == 1 ? WhitePixelOfScreen(s) : 0;
    ruv_x.gcs[ws - 1] = XCreateGC(d, win, GCForeground | GCBackground, &v);
    // The window and GC become current first, then the table sets the window's background, and
    // only then is the window cleared with it.
    use_workstation(ws);
    init_color_table(ws);
    x11_clear(ws);
    return 0;
}

void free_gc(int ws)
{
    // The server's GC is freed only while there is a display to ask; the entry is forgotten in
    // either case. current_gc is compared before the entry is emptied, so that drawable() turns
    // false and no request uses a freed GC.
    if (ruv_x.gcs[ws - 1] && ruv_x.display)
        XFreeGC(ruv_x.display, ruv_x.gcs[ws - 1]);
    if (ruv_x.current_gc == ruv_x.gcs[ws - 1])
        ruv_x.current_gc = nullptr;
    ruv_x.gcs[ws - 1] = nullptr;
}

int x11_close(int ws)
{
    if (!valid(ws))
        return 0;
    if (xwin_refused_under_xt("PCloseWorkstation"))
        return 0;
    // The GC is a resource of its own and does not go with the window, so it is freed separately.
    free_gc(ws);
    xwin_destroy_window(ws);
    ruv_x.color_ws = 1;
    return 0;
}

int x11_window_destroyed(int ws)
{
    // The window is already gone, but its GC outlives it on the server and still has to be freed.
    if (valid(ws))
        free_gc(ws);
    return 0;
}

int x11_nothing(int, int) { return 0; }
int x11_set_color_rep(int ws, int index, double r, double g, double b)
{
    if (index < 0 || index > 255) {
        ruv_error("PSetColorRepresentation", "illegal color table index");
        return 0;
    }
    // Entries 0 and 1 are background and foreground, which change through set_entry; here they are
    // passed over without an error. An index outside 0 to 255 is reported, yet the result is 0 as
    // well.
    if (index < 2 || !valid(ws))
        return 0;
    RuvGLColorTable *t = ruvgl_color_table(ws);
    // The components are stored before the pixel is computed, as pixel_of reads them from the
    // table. Nothing is redrawn here.
    t->red[index] = static_cast<float>(r);
    t->green[index] = static_cast<float>(g);
    t->blue[index] = static_cast<float>(b);
    if (ruv_x.depth != 1)
        t->packed[index] = static_cast<uint32_t>(pixel_of(ws, index));
    return 0;
}

int x11_set_color_table(int ws, int start, const float *r, const float *g, const float *b, int n)
{
    if (start < 0 || n < 0 || start + n > RUV_COLORS) {
        ruv_error("PSetColorTable", "illegal color table index");
        return 0;
    }
    if (!valid(ws))
        return 0;
    RuvGLColorTable *t = ruvgl_color_table(ws);
    // Entries 0 and 1 are left out, while i - start keeps the others in step with the arrays: with
    // start 0 and n 4, entries 2 and 3 take r[2] and r[3], not r[0] and r[1].
    for (int i = start < 2 ? 2 : start; i < start + n; i++) {
        t->red[i] = r[i - start];
        t->green[i] = g[i - start];
        t->blue[i] = b[i - start];
        if (ruv_x.depth != 1)
            t->packed[i] = static_cast<uint32_t>(pixel_of(ws, i));
    }
    current_ws = ws;
    return 0;
}

int x11_set_light_rep(int, int index, int, int, int, const float *, const float *, const float *,
                      const float *, double, double)
{
    // This driver has no lighting, so a valid index has no effect and only a wrong one is
    // reported.
    if (index < 0 || index > 7)
        ruv_error("PSetLightSourceRep", "illegal light source index");
    return 0;
}

/* Draws the workstation's posted structures into a pixmap of its window's
 * size and depth, as a redraw draws them into the window. */
Pixmap drawing_pixmap(int ws, const XWindowAttributes &a)
{
    // None tells the caller to read the window itself. A pixmap that is returned belongs to the
    // caller, who must free it.
    if (wsl_is_closed(ws) != 0 || !ruv_x.gcs[ws - 1])
        return None;
    // The depth has to be the window's, because the workstation's GC may be used only on drawables
    // of the depth it was made for.
    Pixmap pm = XCreatePixmap(ruv_x.display, ruv_x.windows[ws - 1], static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), static_cast<unsigned>(a.depth));
    RuvTraversalContext ctx;
    RuvTslStack stack{};
    ruv_context_init(&ctx, &stack, ws);
    current_ws = ws;
    use_workstation(ws);
    load_pixels(ws);
    // The handlers draw into current_window, so pointing it at the pixmap redirects the whole
    // traversal. It must come after use_workstation, which would set the window again, and it is
    // undone before the return.
    ruv_x.current_window = pm;
    // A new pixmap has undefined contents and no background to clear with, so it is filled with
    // entry 0. reset_gc then replaces this foreground with the state's colour.
    XSetForeground(ruv_x.display, ruv_x.current_gc, ruvgl_color_table(ws)->packed[0]);
    XFillRectangle(ruv_x.display, pm, ruv_x.current_gc, 0, 0, static_cast<unsigned>(a.width),
                   static_cast<unsigned>(a.height));
    reset_gc(&ctx);
    wsl_traverse(&ctx, ws);
    tsl_free(&stack);
    ruv_x.current_window = ruv_x.windows[ws - 1];
    return pm;
}

/* The window's drawing, top row first.  It is drawn again for the picture:
 * read from the window, the parts that other windows lie over (a viewer's
 * toolbar over its top right corner) would not be the drawing. */
std::vector<unsigned char> window_picture(int ws, RuvImageInfo *info, int *bottom_up)
{
    *bottom_up = 0;
    // Indexed without a test, so ws must be a valid id. An empty result stands for no picture.
    if (!ruv_x.display || !ruv_x.windows[ws - 1])
        return {};
    XWindowAttributes a;
    if (!XGetWindowAttributes(ruv_x.display, ruv_x.windows[ws - 1], &a))
        return {};
    Pixmap pm = drawing_pixmap(ws, a);
    // XGetImage brings the pixels to the client, so the pixmap can be freed directly afterwards,
    // whether or not the image was made.
    XImage *im = XGetImage(ruv_x.display, pm ? pm : ruv_x.windows[ws - 1], 0, 0,
                           static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                           AllPlanes, ZPixmap);
    if (pm)
        XFreePixmap(ruv_x.display, pm);
    if (!im)
        return {};
    std::vector<XColor> colors;
    if (a.depth <= 8 || ruv_x.color_index) {
        // Where pixels are indices, the window's colormap is asked once for at most 256 cells,
        // instead of once for each pixel.
        int cells = a.visual->map_entries > 256 ? 256 : a.visual->map_entries;
        colors.resize(static_cast<std::size_t>(cells));
        for (int i = 0; i < cells; i++)
            colors[i].pixel = static_cast<unsigned long>(i);
        XQueryColors(ruv_x.display, a.colormap, colors.data(), cells);
    }
    std::vector<unsigned char> rgba(static_cast<std::size_t>(a.width) * a.height * 4);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            unsigned long p = XGetPixel(im, x, y);
            int r, g, b;
            if (!colors.empty()) {
                // A pixel beyond the cells that were asked for takes the colour of cell 0. X gives
                // components of 16 bits, of which the high byte is kept: 65535 becomes 255.
                const XColor &c = colors[p < colors.size() ? p : 0];
                r = c.red >> 8;
                g = c.green >> 8;
                b = c.blue >> 8;
            } else {
                x11_pixel_to_rgb(p, &r, &g, &b);
            }
            // Four bytes to a pixel, rows without padding: in a picture 100 wide, the pixel at x =
            // 5, y = 2 starts at byte 820.
            unsigned char *o = &rgba[(static_cast<std::size_t>(y) * a.width + x) * 4];
            o[0] = static_cast<unsigned char>(r);
            o[1] = static_cast<unsigned char>(g);
            o[2] = static_cast<unsigned char>(b);
            o[3] = 255;
        }
    XDestroyImage(im);
    osmesa_image_info(a.width, a.height, info);
    return rgba;
}

int x11_save_image(int ws, const char *name, const char *format, const char *banner)
{
    // The picture is passed as a function, so that the shared code can call for it when the format
    // needs one.
    return ruv_screen_save_image(ws, name, format, banner, window_picture);
}

int x11_print_image(int ws, const char *printer, const char *format, const char *banner,
                    int *result)
{
    return ruv_screen_print_image(ws, printer, format, banner, result, window_picture);
}

int x11_inquire_visual_info(Display *d, int, void **info)
{
    if (!d || !info)
        return 0;
    XVisualInfo want{};
    // Looks up the default visual, the one x11_open uses, by its id. The result comes from Xlib's
    // allocator, so whoever receives it releases it with XFree.
    want.visualid = XVisualIDFromVisual(DefaultVisual(d, DefaultScreen(d)));
    int n = 0;
    XVisualInfo *vi = XGetVisualInfo(d, VisualIDMask, &want, &n);
    // Anything but exactly one match gives a null result, and a list that did come back is freed
    // here. The return value is 0 in either case, so callers must look at *info.
    if (n != 1) {
        std::fprintf(stderr,
                     "x11_inquire_visual_info: Unable to determine visual for X11 ruv driver.\n");
        if (vi)
            XFree(vi);
        vi = nullptr;
    }
    *info = vi;
    return 0;
}

/* Immediate texts are drawn at once; the caches start at 0, so that a text
 * colour index 0 leaves the GC's foreground as it is. */
int immediate(int slot, int ws, int view, double x, double y, double z, const char *text,
              int color, double height, int halign, int valign)
{
    if (wsl_is_closed(ws) != 0 || !valid(ws))
        return 0;
    RuvTraversalContext ctx;
    RuvTslStack stack{};
    ruv_context_init(&ctx, &stack, ws);
    current_ws = ws;
    use_workstation(ws);
    // The caches may describe another workstation's GC. As 0 differs from the solid style and
    // width of 1, force_solid sends both again before the text is drawn. The matrix is set by the
    // view index element that comes ahead of the text.
    line_style_cache = line_width_cache = 0;
    ruv_immediate_text_elements(&ctx, &elements, slot, view, x, y, z, text, color, height, halign,
                                valign);
    tsl_free(&stack);
    return 0;
}

int x11_resize(int ws)
{
    if (valid(ws)) {
        // Nothing is drawn and no size is stored; set_device_matrix asks for the size when it next
        // needs it.
        ruv_x.color_ws = ws;
        current_ws = ws;
    }
    return 0;
}

int x11_invert_image(int ws)
{
    if (!valid(ws))
        return 0;
    use_workstation(ws);
    RuvGLColorTable *t = ruvgl_color_table(ws);
    // The components and the pixels are exchanged together, so that an entry's pixel goes on
    // matching its colour, and the window's background follows entry 0. What is already drawn
    // changes with the next redraw.
    std::swap(t->red[0], t->red[1]);
    std::swap(t->green[0], t->green[1]);
    std::swap(t->blue[0], t->blue[1]);
    std::swap(t->packed[0], t->packed[1]);
    if (ruv_x.display && ruv_x.windows[ws - 1])
        XSetWindowBackground(ruv_x.display, ruv_x.windows[ws - 1], t->packed[0]);
    return 0;
}

// Writes entry 0 or 1, the two that the colour table slots leave alone.
int set_entry(int ws, int which, double r, double g, double b)
{
    if (!valid(ws))
        return 0;
    use_workstation(ws);
    RuvGLColorTable *t = ruvgl_color_table(ws);
    t->red[which] = static_cast<float>(r);
    t->green[which] = static_cast<float>(g);
    t->blue[which] = static_cast<float>(b);
    if (ruv_x.display)
        t->packed[which] = static_cast<uint32_t>(pixel_of(ws, which));
    // Only entry 0 is the window's background, so a new foreground needs no request to the window.
    if (which == 0 && ruv_x.display && ruv_x.windows[ws - 1])
        XSetWindowBackground(ruv_x.display, ruv_x.windows[ws - 1], t->packed[0]);
    return 0;
}

int x11_set_background(int ws, double r, double g, double b) { return set_entry(ws, 0, r, g, b); }
int x11_set_foreground(int ws, double r, double g, double b) { return set_entry(ws, 1, r, g, b); }

int x11_get_color(int ws, int which, float *r, float *g, float *b, uint32_t *pixel)
{
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    // Any value other than 1 asks for the background. Null outputs are skipped, and the pixel is
    // computed from the components, not taken from packed.
    which = which == 1 ? 1 : 0;
    if (r) *r = t->red[which];
    if (g) *g = t->green[which];
    if (b) *b = t->blue[which];
    if (pixel)
        *pixel = static_cast<uint32_t>(
            x11_float_rgb_to_pixel(t->red[which], t->green[which], t->blue[which]));
    return 0;
}

int x11_driver_changed(int ws)
{
    // packed holds values in the form of whichever driver is in charge, so they are computed anew
    // when this one takes over.
    if (valid(ws) && ruv_x.display)
        load_pixels(ws);
    return 0;
}

}  // namespace

RuvControlTable *x11_install(void)
{
    // The table is static and refilled at each call: callers share one table and must not free it.
    // Slots not named below stay null.
    std::memset(&controls, 0, sizeof controls);
    fill_elements();
    RuvControlTable &t = controls;
    t.open = x11_open;
    t.close = x11_close;
    t.end_frame = x11_end_frame;
    t.redraw = x11_redraw;
    t.set_attributes = xwin_set_attributes_slot;
    t.set_stereo = x11_nothing;
    t.set_aspect = xwin_set_aspect_slot;
    t.set_banner = xwin_set_banner_slot;
    t.set_color_rep = x11_set_color_rep;
    t.set_color_table = x11_set_color_table;
    t.set_light_rep = x11_set_light_rep;
    t.request_locator = xwin_request_locator_slot;
    t.save_image = x11_save_image;
    t.print_image = x11_print_image;
    // The three slots differ in their arguments, and the templates bring them all to the one
    // function immediate, with z = 0 for the flat forms.
    t.immediate_annot_text3 = ruv_immediate_annot_text3_slot<immediate>;
    t.immediate_annot_text = ruv_immediate_annot_text_slot<immediate>;
    t.immediate_text = ruv_immediate_text_slot<immediate>;
    t.inquire_visual_info = x11_inquire_visual_info;
    t.execute_structure = x11_execute_structure;
    t.window_destroyed = x11_window_destroyed;
    t.expose = x11_expose;
    t.resize = x11_resize;
    t.invert_image = x11_invert_image;
    t.set_background = x11_set_background;
    t.set_foreground = x11_set_foreground;
    t.get_color = x11_get_color;
    t.driver_changed = x11_driver_changed;
    return &t;
}

void x11_init_color_table(int ws)
{
    // The range is tested here because init_color_table indexes by ws without a test of its own.
    if (ws >= 1 && ws <= RUV_MAX_WORKSTATIONS)
        init_color_table(ws);
}

int x11_rubber_band_pixel(int ws, int x, int y, XColor *color, unsigned long *pixel)
{
    const RuvGLColorTable *t = ruvgl_color_table(ws);
    // The background stands in for the pixel under the point when there is no window or the image
    // cannot be had.
    unsigned long under = t->packed[0];
    Window win = ws >= 1 && ws <= RUV_MAX_WORKSTATIONS ? ruv_x.windows[ws - 1] : None;
    if (win && ruv_x.display) {
        // Reads a single pixel, with the planes above the lowest 24 coming back as zero. The point
        // has to lie inside a visible window, or X answers with an error.
        XImage *im = XGetImage(ruv_x.display, win, x, y, 1, 1, 0xffffff, ZPixmap);
        if (im) {
            under = XGetPixel(im, 0, 0);
            XDestroyImage(im);
        }
    }
    color->pixel = under;
    // The foreground is chosen unless the point already has that colour, in which case the
    // background shows up better. With background 0 and foreground 7, a point of 7 gives 0, while
    // points of 0 or 3 give 7.
    unsigned long bg = t->packed[0], fg = t->packed[1];
    *pixel = under != bg && under == fg ? bg : fg;
    return 1;
}
