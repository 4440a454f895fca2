/*
 * The element functions of the vector PostScript driver: primitives
 * become paths of the prolog's procedures M (newpath moveto), L (lineto),
 * S (stroke) and F (fill), coloured with C (setrgbcolor); attributes go
 * into the current traversal state, line width and dash also straight
 * into the page.
 *
 * Points carry no newline, so a path is one line.  3-D surfaces (fill
 * areas with z, sets with data, triangle meshes) are outlined, since the
 * page is painted in traversal order without hidden-surface removal.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/ps_vector_internal.h"
#include "ruv/ruv.h"
#include "ruv/ruv_image.h"

// Turns the elements of a structure into PostScript path text. ps_install fills this table,
// indexed by element type; attribute functions then store into the current traversal state, while
// primitive functions read that state, set the colour and hand a coordinate accessor to path,
// which sends each point through ps_composite to the output buffer. View and transform elements
// rebuild ps_composite and so affect the primitives that come after them. Text also uses text_box:
// begin_text opens it, the strokes widen it, show_text reads and closes it, in that order. Being
// global, these variables serve one traversal at a time.
RuvElementTable ps_elements;

namespace {

/* The window size handed to user-defined elements. */
const int USER_WINDOW_SIZE = 2100;

// A point before the composite matrix, in doubles because that is what ps_device takes.
struct P3 {
    double x, y, z;
};

// Writes v in decimal at p without a terminating NUL and returns the position after the last
// character, so that calls can be chained. The caller provides the room: up to 11 characters, the
// length of -2147483648.
char *put_int(char *p, int v)
{
    // A 32-bit value has at most 10 digits; the sign goes straight to p and takes no room here.
    char digits[12];
    int n = 0;
    // The negation is done in unsigned arithmetic because negating the smallest int would
    // overflow.
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    // Tested at the end, so that 0 still produces one digit.
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *p++ = '-';
    // The digits were produced lowest first: -305 leaves 5, 0, 3 in the array, and reading it
    // backwards after the sign gives "-305".
    while (n)
        *p++ = digits[--n];
    return p;
}

/* The device box of the strokes of one text string, while it is drawn. */
struct TextBox {
    // any tells an empty box from one that holds the point (0, 0); the corners mean nothing until
    // it is true.
    bool collecting = false, any = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Global because the text layout functions call back with bare coordinates, which leaves no
// argument through which a box could reach point.
TextBox text_box;

/* "X Y M " or "X Y L " of a point in device units. */
void point(char command, const P3 &q)
{
    int X, Y;
    ps_device(q.x, q.y, q.z, &X, &Y);
    // The box is kept in device units, after the transform, so show_text can use its corners
    // directly as page coordinates.
    if (text_box.collecting) {
        TextBox &b = text_box;
        // The first point sets both corners; starting from the zeros instead would stretch each
        // box to the page origin.
        if (!b.any) {
            b.x0 = b.x1 = X;
            b.y0 = b.y1 = Y;
            b.any = true;
        }
        b.x0 = X < b.x0 ? X : b.x0;
        b.x1 = X > b.x1 ? X : b.x1;
        b.y0 = Y < b.y0 ? Y : b.y0;
        b.y1 = Y > b.y1 ? Y : b.y1;
    }
    // Two numbers of at most 11 characters, three spaces and the command letter make 26, so 32 is
    // enough.
    char line[32];
    char *p = put_int(line, X);
    *p++ = ' ';
    p = put_int(p, Y);
    *p++ = ' ';
    *p++ = command;
    *p++ = ' ';
    ps_out(line, static_cast<std::size_t>(p - line));
}

/* A path over points first..last of get(i): M the first, L the others,
 * L the first again when closed, then end ("S\n" or "F\n"). */
template <typename Get>
void path(int first, int last, bool closed, const char *end, Get get)
{
    // An empty range writes nothing at all, not even end; callers with n points pass n - 1, so n =
    // 0 arrives here as last = -1.
    if (last < first)
        return;
    // Kept for the closing line, which then returns to exactly the same device point. A closed
    // path over 0..2 comes out as point 0 with M, points 1, 2 and 0 with L, then end.
    P3 p0 = get(first);
    point('M', p0);
    for (int i = first + 1; i <= last; i++)
        point('L', get(i));
    if (closed)
        point('L', p0);
    ps_outs(end);
}

/* Coordinates laid out x[n], y[n] (, z[n]); without z every point takes
 * z0. */
struct Coords {
    const float *c;
    // The stride between the x, y and z blocks: the point count of the whole array, not of one
    // loop, or y would be read from the x block.
    int n;
    bool has_z;
    float z0;
    P3 operator()(int i) const
    {
        // With n = 3, point 1 takes x from c[1], y from c[4] and z from c[7].
        return {c[i], c[n + i], has_z ? c[2 * n + i] : z0};
    }
};

/* x, y, z: the first three numbers of vertex record i. */
struct Records {
    const float *v;
    // Floats per vertex record, including whatever follows the coordinates.
    int size;
    P3 operator()(int i) const
    {
        // Widened before multiplying, so a large vertex table does not overflow int. With size 7,
        // record 2 starts at v[14].
        const float *r = v + static_cast<std::size_t>(i) * size;
        return {r[0], r[1], r[2]};
    }
};

// Returns the live state record, not a copy: what an attribute function stores through it is what
// the next primitive reads.
RuvTraversalState *state(RuvTraversalContext *ctx)
{
    return tsl_current(ctx->tsl);
}

/* Every loop of a set element as its own path. */
template <typename Get>
void loops(const int *ends, int count, bool closed, const char *end, Get get)
{
    // A loop for which ruv_loop_range reports no range is passed over and the ones after it are
    // still drawn.
    int first, last;
    for (int i = 0; i < count; i++)
        if (ruv_loop_range(ends, count, i, &first, &last))
            path(first, last, closed, end, get);
}

/* The view of the state's view index on the current workstation, copied;
 * false (the state's own view fields copied) when there is none. */
bool current_view(const RuvTraversalState *s, float orientation[16], float mapping[16],
                  float clip[6])
{
    // The three arrays are filled in either case, so a caller may use them without looking at the
    // result, as el_user_defined does.
    const RuvViewRep *v = view_table_find(ps_current_ws, s->view_index);
    std::memcpy(orientation, v ? v->orientation : s->view_orientation, 16 * sizeof(float));
    std::memcpy(mapping, v ? v->mapping : s->view_mapping, 16 * sizeof(float));
    std::memcpy(clip, v ? v->clip : s->clip_limits, 6 * sizeof(float));
    return v != nullptr;
}

/* ------------------------------------------------------------------------
 * Text
 * ------------------------------------------------------------------------ */

void stroke2(int n, float *x, float *y)
{
    path(0, n - 1, false, "S\n", [&](int i) { return P3{x[i], y[i], 0}; });
}

// Stroke callback of the annotation layouts. Its points are already normalised, so it relies on
// annotation having reduced ps_composite to the device scale.
void stroke3(int n, float *x, float *y, float *z)
{
    path(0, n - 1, false, "S\n", [&](int i) { return P3{x[i], y[i], z[i]}; });
}

// Callback for the filled font; v holds x0, y0, x1, y1, x2, y2.
void triangle(float v[6])
{
    path(0, 2, true, "F\n", [&](int i) { return P3{v[2 * i], v[2 * i + 1], 0}; });
}

/* Text is drawn with the normal width, solid; the state's width and dash
 * come back afterwards. */
void text_pen_begin(const RuvTraversalState *s)
{
    // Written only when the state differs from width 1 and line type 1, which keeps ordinary text
    // free of pen changes.
    if (s->line_width != 1.0f)
        ps_outs("81 setlinewidth\n");
    if (s->line_type != 1)
        ps_outs("[] 0 setdash\n");
}

// Must see the same line width and type as text_pen_begin did, since it decides from the state
// what was changed and has to be put back.
void text_pen_end(const RuvTraversalState *s)
{
    if (s->line_width != 1.0f)
        ps_line_width(s->line_width);
    // Line type 1 needs nothing here, because text_pen_begin left its dash alone.
    if (s->line_type >= 2 && s->line_type <= 4)
        ps_dash(s->line_type);
}

/* The strokes are the picture.  Beside them the string goes out as
 * PostScript text, a font and show, under an empty clip: it paints
 * nothing, so the page looks the same, but tools that read the text of a
 * page (search, copy, Ghostscript's txtwrite) find it where the strokes
 * are.  The font is scaled to the box of the strokes along the baseline
 * given by the up vector (ux, uy), turned to the nearest quarter turn. */
void show_text(const char *text, std::size_t n, float ux, float uy)
{
    // The box is taken and reset before any return, so collecting is off on every way out and
    // later lines or areas do not widen it.
    TextBox b = text_box;
    text_box = TextBox();
    if (!b.any || n == 0)
        return;
    // Counts quarter turns counterclockwise from upright text. Up (0, 1) gives 0; up (-1, 0) gives
    // atan2(1, 0), a quarter turn, so 1; up (1, 0) gives -1, which the mask turns into 3.
    int quarter = static_cast<int>(std::lround(std::atan2(-ux, uy) / (M_PI / 2))) & 3;
    // Picks the corner where the baseline starts. For quarter 1 the text runs up the page with its
    // top to the left, so it starts at the lower right corner (x1, y0); for quarter 2 it starts at
    // the upper right one.
    int X = quarter == 1 || quarter == 2 ? b.x1 : b.x0;
    int Y = quarter >= 2 ? b.y1 : b.y0;
    // On odd quarters the text runs vertically, so the height of the box is its length and the
    // width is its letter height.
    int along = quarter % 2 ? b.y1 - b.y0 : b.x1 - b.x0;
    int across = quarter % 2 ? b.x1 - b.x0 : b.y1 - b.y0;
    // A string whose strokes form a single horizontal or vertical line has a box without area and
    // gets no text, since across is the font size and along the target length.
    if (along <= 0 || across <= 0)
        return;
    // moveto comes before rotate because X and Y are in unrotated page units; the current point
    // stays put when the axes turn. gsave here and grestore at the end keep the empty clip, the
    // rotation and the font away from the following paths.
    ps_printf("gsave 0 0 0 0 rectclip %d %d moveto %d rotate /Helvetica findfont %d scalefont setfont\n",
              X, Y, 90 * quarter, across);
    // The string is escaped first, as a bare parenthesis or backslash would upset the PostScript
    // literal, and it goes out through ps_out because its length is not bounded by a format
    // buffer.
    std::string s = "(" + ps_escape_string(std::string(text, n).c_str()) + ")";
    ps_out(s.data(), s.size());
    // Stretches the font along the baseline only: with along = 3000 and a natural width of 1500, x
    // is scaled by 2. The test for a width above 0 avoids a division by zero in the interpreter.
    ps_printf(" dup stringwidth pop dup 0 gt {%d exch div 1 scale} {pop} ifelse show grestore\n", along);
}

// Call directly before laying out one string. Until show_text runs, each point written counts
// towards the box.
void begin_text()
{
    text_box = TextBox();
    text_box.collecting = true;
}

// Font 1 is laid out as filled triangles, other fonts as strokes. Both end in point, so the box
// for show_text is collected the same way.
void el_text(RuvTraversalContext *ctx, void *data)
{
    const RuvTextData *d = static_cast<const RuvTextData *>(data);
    RuvTraversalState *s = state(ctx);
    ps_color_cached(ctx, s->text.color);
    text_pen_begin(s);
    begin_text();
    if (s->text.font == 1)
        PFillText(d->x, d->y, d->string, &s->text, triangle, nullptr, nullptr);
    else
        PStrokeText(d->x, d->y, d->string, &s->text, stroke2);
    // show_text needs a real pointer, so a null string becomes an empty one, for which it writes
    // nothing.
    const char *t = d->string ? d->string : "";
    show_text(t, std::strlen(t), s->text.up[0], s->text.up[1]);
    text_pen_end(s);
}

/* Annotation text arrives in normalised coordinates, so its strokes go
 * to the page through the device scale alone; a view other than 0 also
 * clips them to its limits. */
template <typename Layout>
void annotation(RuvTraversalContext *ctx, Layout layout)
{
    RuvTraversalState *s = state(ctx);
    ps_color_cached(ctx, s->text.color);
    text_pen_begin(s);
    float orientation[16], mapping[16], clip[6];
    // current_view stands first so that it runs even for view 0: the matrices it fills are needed
    // by layout whether or not the text is clipped.
    bool clipped = current_view(s, orientation, mapping, clip) && s->view_index != 0;
    float saved[16], identity[16];
    std::memcpy(saved, ps_composite, sizeof saved);
    ruv_identity(identity);
    if (clipped) {
        // With three identities the composite is the device scale alone, and the clip path of the
        // view goes out with it.
        ps_set_transform(identity, identity, identity, clip);
    } else {
        // The same scale without touching the clip on the page: (0.5, 0.25) becomes (32768,
        // 16384).
        ruv_identity(ps_composite);
        ps_composite[0] = ps_composite[5] = PS_DEVICE_UNITS;
    }
    layout(s, mapping, orientation);
    text_pen_end(s);
    // Undoes the branch taken above. The clipped case rebuilds the composite from ps_global and
    // the view; the other changed nothing on the page, so restoring the array is enough. Without
    // this the next primitive would be placed as if its coordinates were normalised.
    if (clipped)
        ps_set_transform(ps_global, orientation, mapping, clip);
    else
        std::memcpy(ps_composite, saved, sizeof saved);
}

// Shared by the 2-D and 3-D annotation elements; without three_d the reference point lies at z =
// 0. The view matrices and ps_global go to the layout function because ps_composite no longer
// contains them at this point.
void annot_string(RuvTraversalContext *ctx, const char *text, bool three_d, float x, float y,
                  float z)
{
    annotation(ctx, [&](RuvTraversalState *s, const float *mapping, const float *orientation) {
        begin_text();
        PStrokeAnnotText(x, y, three_d ? z : 0, text, mapping, orientation, ps_global,
                         &s->annot, &s->text, stroke3);
        const char *t = text ? text : "";
        show_text(t, std::strlen(t), s->annot.up[0], s->annot.up[1]);
    });
}

// Passes a literal 0 and leaves the z field of the data unread.
void el_annot_text(RuvTraversalContext *ctx, void *data)
{
    const RuvAnnotTextData *d = static_cast<const RuvAnnotTextData *>(data);
    annot_string(ctx, d->string, false, d->x, d->y, 0);
}

void el_annot_text3(RuvTraversalContext *ctx, void *data)
{
    const RuvAnnotTextData *d = static_cast<const RuvAnnotTextData *>(data);
    annot_string(ctx, d->string, true, d->x, d->y, d->z);
}

/* A text set is laid out one string at a time, so that each string's
 * text goes out with the box of its own strokes. */
void annot_set(RuvTraversalContext *ctx, const RuvAnnotTextSetData *d, bool three_d)
{
    annotation(ctx, [&](RuvTraversalState *s, const float *mapping, const float *orientation) {
        // Floats per reference record: four for the 2-D set, six for the 3-D one.
        const int per = three_d ? 6 : 4;
        int pos = 0;
        for (int i = 0; i < d->count && d->refs; i++) {
            // The strings lie one after another in a buffer of size bytes, each ended by a NUL.
            // When the buffer runs out before the count does, the remaining entries are laid out
            // as empty strings.
            const char *str = d->strings && pos < d->size ? d->strings + pos : "";
            int room = d->strings && pos < d->size ? d->size - pos : 0;
            // The search is limited to the bytes left, so a last string without its NUL ends at
            // the end of the buffer. For "ab", NUL, "c", NUL with size 5, the first string has pos
            // 0 and length 2, the second pos 3 and length 1.
            const void *nul = room ? std::memchr(str, '\0', static_cast<std::size_t>(room)) : nullptr;
            int len = nul ? static_cast<int>(static_cast<const char *>(nul) - str) : room;
            const float *r = d->refs + static_cast<std::size_t>(per) * i;
            begin_text();
            if (three_d)
                PStrokeAnnotTextSet3(1, r, str, len, mapping, orientation, ps_global, &s->annot,
                                     &s->text, stroke3);
            else
                PStrokeAnnotTextSet(1, r, s->default_z, str, len, mapping, orientation, ps_global,
                                    &s->annot, &s->text, stroke3);
            show_text(str, static_cast<std::size_t>(len), s->annot.up[0], s->annot.up[1]);
            // Steps over the string and its NUL.
            pos += len + 1;
        }
    });
}

void el_annot_text_set(RuvTraversalContext *ctx, void *data)
{
    annot_set(ctx, static_cast<const RuvAnnotTextSetData *>(data), false);
}

void el_annot_text_set3(RuvTraversalContext *ctx, void *data)
{
    annot_set(ctx, static_cast<const RuvAnnotTextSetData *>(data), true);
}

/* ------------------------------------------------------------------------
 * Lines and areas
 * ------------------------------------------------------------------------ */

/* 2, 3, 10, 11: the points of the element as one path. */
void points_path(RuvTraversalContext *ctx, void *data, int color, bool has_z, bool closed,
                 const char *end)
{
    const RuvPointsData *d = static_cast<const RuvPointsData *>(data);
    // Returns before the colour is written, so an empty element leaves both the page and the
    // colour cache as they were.
    if (d->n < 1 || !d->coords)
        return;
    ps_color_cached(ctx, color);
    path(0, d->n - 1, closed, end, Coords{d->coords, d->n, has_z, 0});
}

void el_polyline(RuvTraversalContext *ctx, void *data)
{
    points_path(ctx, data, state(ctx)->line_color, false, false, "S\n");
}

void el_polyline3(RuvTraversalContext *ctx, void *data)
{
    points_path(ctx, data, state(ctx)->line_color, true, false, "S\n");
}

// Passed as not closed because the PostScript fill operator closes an open path by itself.
void el_fill_area(RuvTraversalContext *ctx, void *data)
{
    points_path(ctx, data, state(ctx)->interior_color, false, false, "F\n");
}

// Stroked, so the last edge has to be drawn explicitly, which is why closed is true here.
void el_fill_area3(RuvTraversalContext *ctx, void *data)
{
    points_path(ctx, data, state(ctx)->interior_color, true, true, "S\n");
}

/* 4, 5: lines with per-vertex values are not drawn. */
void polyline_set(RuvTraversalContext *ctx, void *data, bool has_z)
{
    const RuvPolylineSetData *d = static_cast<const RuvPolylineSetData *>(data);
    if (d->vertex_flag != 0 || !d->coords)
        return;
    // One colour serves the whole set, so it is written once before the loops.
    ps_color_cached(ctx, state(ctx)->line_color);
    loops(d->ends, d->lines, false, "S\n",
          Coords{d->coords, ruv_set_points(d->ends, d->lines), has_z, 0});
}

void el_polyline_set(RuvTraversalContext *ctx, void *data) { polyline_set(ctx, data, false); }
void el_polyline_set3(RuvTraversalContext *ctx, void *data) { polyline_set(ctx, data, true); }

/* 14, 15, 29: each loop closed back to its first point. */
void fill_area_set(RuvTraversalContext *ctx, void *data, bool has_z, const char *end)
{
    const RuvFillAreaSetData *d = static_cast<const RuvFillAreaSetData *>(data);
    RuvTraversalState *s = state(ctx);
    if (!d->coords)
        return;
    ps_color_cached(ctx, s->interior_color);
    // Sets without z lie at the default z of the state, whereas polylines and plain fill areas use
    // 0.
    loops(d->ends, d->sets, true, end,
          Coords{d->coords, ruv_set_points(d->ends, d->sets), has_z, s->default_z});
}

void el_fill_area_set(RuvTraversalContext *ctx, void *data) { fill_area_set(ctx, data, false, "F\n"); }
void el_fill_area_set3(RuvTraversalContext *ctx, void *data) { fill_area_set(ctx, data, true, "F\n"); }
// Differs from the filled set in the final operator alone.
void el_hollow_fill_area_set3(RuvTraversalContext *ctx, void *data) { fill_area_set(ctx, data, true, "S\n"); }

void el_fill_area_set_data3(RuvTraversalContext *ctx, void *data)
{
    const RuvFillAreaSetWData *d = static_cast<const RuvFillAreaSetWData *>(data);
    if (!d->vertices)
        return;
    ps_color_cached(ctx, state(ctx)->interior_color);
    // The vertex flag determines the record length, so it must match the data even though just the
    // coordinates are used; the outline takes the interior colour.
    loops(d->ends, d->sets, true, "S\n", Records{d->vertices, ruv_vertex3_size(d->vertex_flag)});
}

void disjoint(RuvTraversalContext *ctx, void *data, bool has_z)
{
    const RuvDisjointData *d = static_cast<const RuvDisjointData *>(data);
    if (d->segments < 1 || !d->coords)
        return;
    ps_color_cached(ctx, state(ctx)->line_color);
    // Two points per segment: segment i joins points 2i and 2i + 1, and the y block starts after 2
    // x segments values.
    Coords c{d->coords, 2 * d->segments, has_z, 0};
    for (int i = 0; i < d->segments; i++)
        path(2 * i, 2 * i + 1, false, "S\n", c);
}

void el_disjoint(RuvTraversalContext *ctx, void *data) { disjoint(ctx, data, false); }
void el_disjoint3(RuvTraversalContext *ctx, void *data) { disjoint(ctx, data, true); }

void el_tri_mesh3(RuvTraversalContext *ctx, void *data)
{
    const RuvTriMeshData *d = static_cast<const RuvTriMeshData *>(data);
    if (!d->corners || !d->vertex_data)
        return;
    ps_color_cached(ctx, state(ctx)->interior_color);
    Records r{d->vertex_data, ruv_vertex3_size(d->vertex_flag)};
    // Triangles for which ruv_triangle_corners gives no corners are left out. Each triangle is its
    // own closed outline, so an edge shared by two is drawn twice.
    for (int t = 0; t < d->triangles; t++)
        if (const int *c = ruv_triangle_corners(d, t))
            path(0, 2, true, "S\n", [&](int k) { return r(c[k]); });
}

/* ------------------------------------------------------------------------
 * Cells, meshes and polygons
 * ------------------------------------------------------------------------ */

void el_cell_array(RuvTraversalContext *ctx, void *data)
{
    const RuvCellArrayData *d = static_cast<const RuvCellArrayData *>(data);
    // The block is the part of the colour array to draw, stretched over the rectangle from p[0],
    // q[0] to p[1], q[1].
    const int dx = d->block_columns, dy = d->block_rows;
    if (dx < 1 || dy < 1 || !d->colors)
        return;
    const float x0 = d->p[0], x1 = d->p[1], y0 = d->q[0], y1 = d->q[1];
    // These may be negative: when q[1] is below q[0], row 0 still starts at q[0] and the rows run
    // downwards.
    const float w = (x1 - x0) / static_cast<float>(dx), h = (y1 - y0) / static_cast<float>(dy);
    float y = y0;
    for (int j = 0; j < dy; j++) {
        float x = x0;
        const int row = j + d->first_row;
        for (int k = 0; k < dx; k++) {
            const int column = k + d->first_column;
            // A cell whose row or column falls outside the colour array is left blank, but x and y
            // still advance, so its neighbours keep their places.
            if (row >= 0 && row < d->rows && column >= 0 && column < d->columns) {
                // The array is stored row by row: with 10 columns, row 2, column 3 is entry 23.
                ps_color(ctx, d->colors[static_cast<std::size_t>(row) * d->columns + column]);
                const P3 corners[4] = {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}};
                path(0, 3, false, "F\n", [&](int i) { return corners[i]; });
            }
            x += w;
        }
        y += h;
    }
}

/* 24 to 27: cell (i, j) has the corners n(i, j), n(i, j + 1),
 * n(i + 1, j + 1), n(i + 1, j), coloured by facet, by its first corner's
 * vertex colour, or in the interior colour. */
void mesh(RuvTraversalContext *ctx, void *data, bool rect, bool has_z)
{
    const RuvMeshData *d = static_cast<const RuvMeshData *>(data);
    const int nx = d->columns, ny = d->rows;
    // Fewer than two nodes in either direction enclose no cell.
    if (nx < 2 || ny < 2 || !d->x || !d->y || (has_z && !d->z))
        return;
    // Facet colours win over vertex colours when both are given. The interior colour is used only
    // when both flags say there is no data; other combinations draw nothing.
    enum { BY_FACET, BY_VERTEX, INTERIOR } mode;
    if (d->facet_flag == RUV_DATA_COLOR && d->facet_colors)
        mode = BY_FACET;
    else if (d->vertex_flag == RUV_DATA_COLOR && d->vertex_colors)
        mode = BY_VERTEX;
    else if (d->facet_flag == RUV_DATA_NONE && d->vertex_flag == RUV_DATA_NONE)
        mode = INTERIOR;
    else
        return;
    RuvTraversalState *s = state(ctx);
    const float z0 = s->default_z;
    auto node = [&](int i, int j) {
        // Nodes are stored row by row, nx to a row. A rectangular mesh has one x per column and
        // one y per row, but its z values still come per node.
        std::size_t at = static_cast<std::size_t>(j) * nx + i;
        double z = has_z ? d->z[at] : z0;
        return rect ? P3{d->x[i], d->y[j], z} : P3{d->x[at], d->y[at], z};
    };
    if (mode == INTERIOR)
        ps_color_cached(ctx, s->interior_color);
    for (int j = 0; j < ny - 1; j++)
        for (int i = 0; i < nx - 1; i++) {
            // Facet colours have nx - 1 entries per row, one fewer than the nodes. With nx = 4,
            // cell (1, 2) has facet entry 7 but vertex entry 9.
            if (mode == BY_FACET)
                ps_color(ctx, d->facet_colors[static_cast<std::size_t>(j) * (nx - 1) + i]);
            else if (mode == BY_VERTEX)
                ps_color(ctx, d->vertex_colors[static_cast<std::size_t>(j) * nx + i]);
            // The corners go around the cell; taking them in storage order would cross two edges
            // into a bow tie.
            const P3 corners[4] = {node(i, j), node(i, j + 1), node(i + 1, j + 1),
                                   node(i + 1, j)};
            path(0, 3, true, "F\n", [&](int k) { return corners[k]; });
        }
}

void el_quad_mesh(RuvTraversalContext *ctx, void *data) { mesh(ctx, data, false, false); }
void el_quad_mesh3(RuvTraversalContext *ctx, void *data) { mesh(ctx, data, false, true); }
void el_rect_mesh(RuvTraversalContext *ctx, void *data) { mesh(ctx, data, true, false); }
void el_rect_mesh3(RuvTraversalContext *ctx, void *data) { mesh(ctx, data, true, true); }

/* Each face in the integer mean of its vertices' colours, or in its
 * facet colour; a face naming a vertex the element does not hold is left
 * out. */
void el_polyhedron(RuvTraversalContext *ctx, void *data)
{
    const RuvPolyhedronData *d = static_cast<const RuvPolyhedronData *>(data);
    // Vertex colours take precedence here, the reverse of mesh.
    const bool by_vertex = d->vertex_flag == RUV_DATA_COLOR && d->vertex_colors;
    const bool by_facet = d->facet_flag == RUV_DATA_COLOR && d->facet_colors;
    if ((!by_vertex && !by_facet) || !d->face_lengths || !d->corners || !d->x || !d->y)
        return;
    // Start of the current face in corners, where the faces' vertex lists follow one another
    // without gaps.
    std::size_t at = 0;
    for (int f = 0; f < d->faces; f++) {
        const int n = d->face_lengths[f];
        const int *c = d->corners + at;
        // Advanced before the face is checked, so that skipping a face does not shift the lists of
        // those after it.
        at += static_cast<std::size_t>(n);
        bool inside = n > 0;
        // Wide enough that adding many colour indices does not overflow.
        long long sum = 0;
        for (int k = 0; k < n && inside; k++) {
            inside = c[k] >= 0 && c[k] < d->vertices;
            if (inside && by_vertex)
                sum += d->vertex_colors[c[k]];
        }
        if (!inside)
            continue;
        // The mean is of colour indices, not of red, green and blue, and the division drops the
        // fraction: 2, 3 and 3 give 8 / 3 = 2.
        ps_color(ctx, by_vertex ? static_cast<int>(sum / n) : d->facet_colors[f]);
        // x and y alone are used, with z at 0; fill closes the face.
        path(0, n - 1, false, "F\n", [&](int k) { return P3{d->x[c[k]], d->y[c[k]], 0}; });
    }
}

/* ------------------------------------------------------------------------
 * Elements not drawn here
 * ------------------------------------------------------------------------ */

template <int Type>
void el_not_implemented(RuvTraversalContext *, void *)
{
    // The type is a template argument because an element function is not told its type: each
    // instance finds its own name here. The message goes to standard output and the page gets
    // nothing.
    static const struct {
        int type;
        const char *name;
    } names[] = {
        {RUV_EL_POLYMARKER, "PPolymarker"},
        {RUV_EL_POLYMARKER3, "PPolymarker3"},
        {RUV_EL_TEXT3, "PText3"},
        {RUV_EL_FILL_AREA_DATA, "PFillAreaWData"},
        {RUV_EL_FILL_AREA_DATA3, "PFillAreaWData3"},
        {RUV_EL_FILL_AREA_SET_DATA, "PFillAreaSetWData"},
        {RUV_EL_CELL_ARRAY3, "PCellArray3"},
        {RUV_EL_MARKER_TYPE, "PSetMarkerType"},
        {RUV_EL_MARKER_SCALE, "PSetMarkerScale"},
        {RUV_EL_INTERIOR_STYLE_INDEX, "PSetInteriorStyleIndex"},
    };
    for (const auto &n : names)
        if (n.type == Type)
            std::printf("%s not yet implemented\n\n", n.name);
}

// For elements that are accepted silently, without a message or a change of state.
void el_nothing(RuvTraversalContext *, void *) {}

/* ------------------------------------------------------------------------
 * Attributes
 * ------------------------------------------------------------------------ */

int int_value(void *data) { return static_cast<const RuvIntData *>(data)->value; }
// These accessors trust the caller to pass data of the matching element type; the cast itself
// checks nothing.
float float_value(void *data) { return static_cast<const RuvFloatData *>(data)->value; }
const RuvInt2Data &int2(void *data) { return *static_cast<const RuvInt2Data *>(data); }
const RuvFloat2Data &float2(void *data) { return *static_cast<const RuvFloat2Data *>(data); }

// Needs both steps: the dash on the page applies to the next strokes, and the value in the state
// lets text_pen_end and ps_emit_state bring it back later.
void el_line_style(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->line_type = int_value(data);
    ps_dash(int_value(data));
}

// Stored and written at once for the same reason as the line style; a value in the state alone
// would not reach the page before the next stroke.
void el_line_width(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->line_width = float_value(data);
    ps_line_width(float_value(data));
}

// Colours go into the state only. Lines, areas and text share one current colour on the page, so
// each primitive writes the one it needs when it is drawn.
void el_line_color(RuvTraversalContext *ctx, void *data) { state(ctx)->line_color = int_value(data); }
void el_line_shade(RuvTraversalContext *ctx, void *data) { state(ctx)->line_shading = int_value(data); }
void el_marker_color(RuvTraversalContext *ctx, void *data) { state(ctx)->marker_color = int_value(data); }
void el_annot_style(RuvTraversalContext *ctx, void *data) { state(ctx)->annot.style = int_value(data); }

void el_annot_align(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->annot.halign = int2(data).h;
    state(ctx)->annot.valign = int2(data).v;
}

void el_annot_height(RuvTraversalContext *ctx, void *data) { state(ctx)->annot.height = float_value(data); }

// Annotation has its own up vector, apart from that of ordinary text; annot_string passes it to
// show_text to turn the searchable text.
void el_annot_up(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->annot.up[0] = float2(data).x;
    state(ctx)->annot.up[1] = float2(data).y;
}

void el_annot_path(RuvTraversalContext *ctx, void *data) { state(ctx)->annot.path = int_value(data); }
void el_text_font(RuvTraversalContext *ctx, void *data) { state(ctx)->text.font = int_value(data); }
void el_text_precision(RuvTraversalContext *ctx, void *data) { state(ctx)->text.precision = int_value(data); }
void el_char_expansion(RuvTraversalContext *ctx, void *data) { state(ctx)->text.expansion = float_value(data); }
void el_char_spacing(RuvTraversalContext *ctx, void *data) { state(ctx)->text.spacing = float_value(data); }
void el_text_color(RuvTraversalContext *ctx, void *data) { state(ctx)->text.color = int_value(data); }
void el_char_height(RuvTraversalContext *ctx, void *data) { state(ctx)->text.height = float_value(data); }

// The components are stored as given, without normalising; show_text depends on their direction,
// not on their length.
void el_char_up(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->text.up[0] = float2(data).x;
    state(ctx)->text.up[1] = float2(data).y;
}

void el_text_path(RuvTraversalContext *ctx, void *data) { state(ctx)->text.path = int_value(data); }

void el_text_align(RuvTraversalContext *ctx, void *data)
{
    state(ctx)->text.halign = int2(data).h;
    state(ctx)->text.valign = int2(data).v;
}

void el_interior_style(RuvTraversalContext *ctx, void *data) { state(ctx)->interior_style = int_value(data); }
void el_interior_color(RuvTraversalContext *ctx, void *data) { state(ctx)->interior_color = int_value(data); }
void el_interior_shading(RuvTraversalContext *ctx, void *data) { state(ctx)->interior_shading = int_value(data); }
void el_interior_reflect(RuvTraversalContext *ctx, void *data) { state(ctx)->interior_reflect = int_value(data); }

/* ------------------------------------------------------------------------
 * Views, transforms and structures
 * ------------------------------------------------------------------------ */

void el_user_defined(RuvTraversalContext *ctx, void *data)
{
    const RuvUserDefinedData *u = static_cast<const RuvUserDefinedData *>(data);
    if (!u->draw)
        return;
    float orientation[16], mapping[16], clip[6];
    // The result is not needed: without a view on this workstation the callback receives the view
    // fields of the state.
    current_view(state(ctx), orientation, mapping, clip);
    u->draw(u->data, orientation, mapping, clip, USER_WINDOW_SIZE, USER_WINDOW_SIZE, ctx,
            &ps_elements);
}

void el_view_index(RuvTraversalContext *ctx, void *data)
{
    RuvTraversalState *s = state(ctx);
    // Stored before the lookup because current_view reads the index from the state. For an
    // undefined view the index stays stored while composite and clip remain those in force.
    s->view_index = int_value(data);
    float orientation[16], mapping[16], clip[6];
    if (current_view(s, orientation, mapping, clip))
        ps_set_transform(ps_global, orientation, mapping, clip);
    else
        std::printf("The view index is not defined.\n\n");
}

void el_global_transform(RuvTraversalContext *ctx, void *data)
{
    RuvTraversalState *s = state(ctx);
    const RuvMatrixData *d = static_cast<const RuvMatrixData *>(data);
    // Kept in two places that must agree: ps_global feeds the next composite and the annotation
    // layouts, while the copy in the state is what ps_emit_state goes by.
    std::memcpy(s->global_transform, d->m, sizeof d->m);
    std::memcpy(ps_global, d->m, sizeof d->m);
    float orientation[16], mapping[16], clip[6];
    if (current_view(s, orientation, mapping, clip))
        ps_set_transform(ps_global, orientation, mapping, clip);
}

void el_execute_struct(RuvTraversalContext *ctx, void *data)
{
    // An unknown structure is skipped without a message.
    if (ruv_struct_known(int_value(data)))
        ps_execute_structure(ctx, ruv_struct_first(int_value(data)));
}

void el_reference_struct(RuvTraversalContext *ctx, void *data)
{
    // Unlike el_execute_struct, nothing is written to the page afterwards, so line width, dash and
    // clip stay as the referenced elements left them.
    ruv_run_elements(ctx, &ps_elements, ruv_struct_first(int_value(data)));
}

// Clears the table before filling it, so a repeated call gives the same result and a type not
// named below has a null entry.
void fill_elements(void)
{
    RuvElementFn *t = ps_elements.fn;
    std::memset(&ps_elements, 0, sizeof ps_elements);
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
    t[RUV_EL_FILL_AREA_DATA3] = el_not_implemented<RUV_EL_FILL_AREA_DATA3>;
    t[RUV_EL_FILL_AREA_SET] = el_fill_area_set;
    t[RUV_EL_FILL_AREA_SET3] = el_fill_area_set3;
    t[RUV_EL_FILL_AREA_SET_DATA] = el_not_implemented<RUV_EL_FILL_AREA_SET_DATA>;
    t[RUV_EL_FILL_AREA_SET_DATA3] = el_fill_area_set_data3;
    t[RUV_EL_CELL_ARRAY] = el_cell_array;
    t[RUV_EL_CELL_ARRAY3] = el_not_implemented<RUV_EL_CELL_ARRAY3>;
    t[RUV_EL_DISJOINT_POLYLINE] = el_disjoint;
    t[RUV_EL_DISJOINT_POLYLINE3] = el_disjoint3;
    t[RUV_EL_TRI_MESH_DATA3] = el_tri_mesh3;
    t[RUV_EL_QUAD_MESH_DATA] = el_quad_mesh;
    t[RUV_EL_QUAD_MESH_DATA3] = el_quad_mesh3;
    t[RUV_EL_RECT_MESH_DATA] = el_rect_mesh;
    t[RUV_EL_RECT_MESH_DATA3] = el_rect_mesh3;
    t[RUV_EL_POLYHEDRON_DATA] = el_polyhedron;
    t[RUV_EL_HOLLOW_FILL_AREA_SET3] = el_hollow_fill_area_set3;
    t[RUV_EL_ANNOT_TEXT_SET] = el_annot_text_set;
    t[RUV_EL_ANNOT_TEXT_SET3] = el_annot_text_set3;

    t[RUV_EL_LINE_STYLE] = el_line_style;
    t[RUV_EL_LINE_WIDTH] = el_line_width;
    t[RUV_EL_LINE_COLOR] = el_line_color;
    t[RUV_EL_LINE_SHADE] = el_line_shade;
    t[RUV_EL_MARKER_TYPE] = el_not_implemented<RUV_EL_MARKER_TYPE>;
    t[RUV_EL_MARKER_SCALE] = el_not_implemented<RUV_EL_MARKER_SCALE>;
    t[RUV_EL_MARKER_COLOR] = el_marker_color;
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
    t[RUV_EL_INTERIOR_STYLE] = el_interior_style;
    t[RUV_EL_INTERIOR_STYLE_INDEX] = el_not_implemented<RUV_EL_INTERIOR_STYLE_INDEX>;
    t[RUV_EL_INTERIOR_COLOR] = el_interior_color;
    t[RUV_EL_INTERIOR_SHADING] = el_interior_shading;
    t[RUV_EL_INTERIOR_REFLECT] = el_interior_reflect;
    // Covers a run of consecutive type numbers, both ends included, and overwrites whatever stood
    // there: a function for a type in this range has to be assigned after the loop. As the default
    // z element is among them, it does not change the default_z read by sets and meshes.
    for (int type = RUV_EL_AREA_PROPERTIES; type <= RUV_EL_DEFAULT_Z; type++)
        t[type] = el_nothing;
    t[RUV_EL_LABEL] = el_nothing;
    t[RUV_EL_SOLVED_ZONE_EDGE] = el_nothing;

    t[RUV_EL_USER_DEFINED] = el_user_defined;
    t[RUV_EL_VIEW_INDEX] = el_view_index;
    t[RUV_EL_GLOBAL_TRANSFORM] = el_global_transform;
    // One function serves both types, as it copies the matrix whole either way.
    t[RUV_EL_GLOBAL_TRANSFORM3] = el_global_transform;
    t[RUV_EL_EXECUTE_STRUCT] = el_execute_struct;
    t[RUV_EL_REFERENCE_STRUCT] = el_reference_struct;
}

}  // namespace

int ps_execute_structure(RuvTraversalContext *ctx, RuvElement *first)
{
    ruv_execute_elements(ctx, &ps_elements, first);
    // The executed elements may have written their own transform, clip, width and dash, so those
    // of the state now current are written again; otherwise the caller's next primitives would be
    // drawn with the leftovers.
    ps_emit_state(ctx);
    return 0;
}

// Entry point that makes the driver usable: both tables have to be filled before a traversal looks
// up a function. They are globals filled in place, so the returned pointer stays valid and calling
// this again is harmless to it.
RuvControlTable *ps_install(void)
{
    fill_elements();
    ps_fill_controls();
    return &ps_controls;
}
