/*
 * Element creation: every call that appends an element to the open
 * structure.  An element is one block of the structure's element memory:
 * the header, the data record, then the record's arrays, each starting at a
 * multiple of 8 bytes from the element's start.  The caller's arrays are
 * copied; an array the data flags ask for but the caller does not give is
 * stored as zeros, so that drivers never find a missing array.
 */
#include "ruv/ruv_private.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns each drawing or attribute call into one contiguous block in the open structure. A call
// checks the structure state, clamps its counts, reserves the arrays on a NewElement, creates the
// block and then fills in the record and arrays. That order matters: offsets are fixed while
// reserving, and there is no memory to write to before create() succeeds. Most public functions
// only convert their arguments and hand them to a helper shared by the 2D and 3D forms. The
// pointers stored in a record lead into the element's own block, not to the caller's arrays.
const std::size_t UNIT = 8;

// Adding 7 before the division carries any partial unit up: 20 bytes give 27 / 8 * 8 = 24, while
// 24 stays 24 and 0 stays 0.
std::size_t round_up(std::size_t bytes)
{
    return (bytes + UNIT - 1) / UNIT * UNIT;
}

// Must agree with the record type that the creating function writes for the same element type,
// since the constructor sizes the block from this and the arrays begin right behind it. Too small
// a size would let the record run into the first array.
std::size_t record_size(int type)
{
    switch (type) {
    case RUV_EL_ANNOT_TEXT: case RUV_EL_ANNOT_TEXT3:
        return sizeof(RuvAnnotTextData);
    case RUV_EL_POLYLINE: case RUV_EL_POLYLINE3: case RUV_EL_POLYMARKER:
    case RUV_EL_POLYMARKER3: case RUV_EL_FILL_AREA: case RUV_EL_FILL_AREA3:
        return sizeof(RuvPointsData);
    case RUV_EL_POLYLINE_SET_DATA: case RUV_EL_POLYLINE_SET_DATA3:
        return sizeof(RuvPolylineSetData);
    case RUV_EL_TEXT: case RUV_EL_TEXT3:
        return sizeof(RuvTextData);
    case RUV_EL_FILL_AREA_DATA:
        return sizeof(RuvFillAreaData);
    case RUV_EL_FILL_AREA_SET: case RUV_EL_FILL_AREA_SET3: case RUV_EL_HOLLOW_FILL_AREA_SET3:
        return sizeof(RuvFillAreaSetData);
    case RUV_EL_FILL_AREA_SET_DATA3:
        return sizeof(RuvFillAreaSetWData);
    case RUV_EL_CELL_ARRAY: case RUV_EL_CELL_ARRAY3:
        return sizeof(RuvCellArrayData);
    case RUV_EL_DISJOINT_POLYLINE: case RUV_EL_DISJOINT_POLYLINE3:
        return sizeof(RuvDisjointData);
    case RUV_EL_TRI_MESH_DATA3:
        return sizeof(RuvTriMeshData);
    case RUV_EL_QUAD_MESH_DATA: case RUV_EL_QUAD_MESH_DATA3: case RUV_EL_RECT_MESH_DATA:
    case RUV_EL_RECT_MESH_DATA3:
        return sizeof(RuvMeshData);
    case RUV_EL_POLYHEDRON_DATA:
        return sizeof(RuvPolyhedronData);
    case RUV_EL_ANNOT_TEXT_SET: case RUV_EL_ANNOT_TEXT_SET3:
        return sizeof(RuvAnnotTextSetData);
    case RUV_EL_LINE_WIDTH: case RUV_EL_MARKER_SCALE: case RUV_EL_ANNOT_HEIGHT:
    case RUV_EL_CHAR_EXPANSION: case RUV_EL_CHAR_SPACING: case RUV_EL_CHAR_HEIGHT:
    case RUV_EL_DEFAULT_Z: case RUV_EL_SOLVED_ZONE_EDGE:
        return sizeof(RuvFloatData);
    case RUV_EL_ANNOT_ALIGN: case RUV_EL_TEXT_ALIGN:
        return sizeof(RuvInt2Data);
    case RUV_EL_ANNOT_UP: case RUV_EL_CHAR_UP:
        return sizeof(RuvFloat2Data);
    case RUV_EL_AREA_PROPERTIES:
        return sizeof(RuvAreaPropertiesData);
    case RUV_EL_LIGHT_STATE:
        return sizeof(RuvLightStateData);
    case RUV_EL_CLIP_PLANE:
        return sizeof(RuvClipPlaneData);
    case RUV_EL_USER_DEFINED:
        return sizeof(RuvUserDefinedData);
    case RUV_EL_GLOBAL_TRANSFORM: case RUV_EL_GLOBAL_TRANSFORM3:
        return sizeof(RuvMatrixData);
    // Every type not listed gets a record of one int, as int_element writes. A new type with a
    // larger record needs its own case above.
    default:
        return sizeof(RuvIntData);
    }
}

/* Copies count values from src (zeros when src is null). */
template <typename T>
void copy_or_zero(T *dst, const T *src, std::size_t count)
{
    // A null src leaves dst untouched, so the promised zeros have to be there already: create()
    // clears the element's record and sourceless arrays, and callers with a local record
    // value-initialise it.
    if (src && count)
        std::memcpy(dst, src, count * sizeof(T));
}

/* An array of an element being made: its place and what fills it. */
template <typename T>
struct Array {
    // In bytes from the start of the element, so it can be worked out before the block exists.
    std::size_t offset;
    const T *src;        /* copied when not null; zeros otherwise */
    std::size_t count;
    int slot;            /* in the element's list of arrays, -1 for none */
};

/* One element being made: reserve its arrays, create it, fill them.  Every
 * byte of the element is written once: the header, the record and the
 * arrays that have no source are cleared when it is created, an array with
 * a source is copied when it is filled (only the padding after it
 * cleared), and one with a source that was never filled is cleared when
 * the element is done. */
class NewElement {
public:
    // Only adds up sizes; nothing is allocated until create(). The first array will start at the
    // rounded end of header and record.
    explicit NewElement(int type)
        : type_(type), size_(round_up(sizeof(RuvElement) + record_size(type))) {}

    // A copy would carry its own filled flags for the same block, and its destructor could then
    // clear arrays that the original had filled.
    NewElement(const NewElement &) = delete;
    NewElement &operator=(const NewElement &) = delete;

    ~NewElement()
    {
        // Nothing was created, or the insertion failed, so there is no block to finish.
        if (!base_)
            return;
        for (int k = 0; k < narrays_; k++)
            if (!arrays_[k].filled)
                std::memset(base_ + arrays_[k].offset, 0, arrays_[k].used);
    }

    /* Reserves an array of count values to be copied from src. */
    template <typename T>
    Array<T> array(const T *src, std::size_t count)
    {
        // The room is rounded so that the next array starts on a multiple of 8: five ints use 20
        // bytes and take 24. The unrounded size is kept as well, because create() clears the 4
        // bytes of padding.
        const std::size_t used = count * sizeof(T), room = round_up(used);
        int slot = -1;
        // An array without a slot is cleared by create() and may still be copied over by fill().
        // Running out of slots therefore costs a second write of those bytes but loses no data.
        if (src && count && narrays_ < kMaxArrays) {
            slot = narrays_++;
            arrays_[slot] = {size_, used, false};
        }
        // A count of zero takes no room, so the next array gets the same offset. The pointer that
        // fill() returns for it is not null, and readers must go by the count or flag, not by the
        // pointer.
        Array<T> a = {size_, src, count, slot};
        size_ += room;
        return a;
    }

    /* Reserves the coordinates of n points: x[n], y[n] (, z[n]) and
     * `extra` more floats. */
    Array<float> coords(int n, int dims, std::size_t extra = 0)
    {
        // Reserved without a source because the axes come from separate caller arrays, so create()
        // clears the whole of it. With n = 4, dims = 3 and extra = 4 it holds 16 floats: x at 0, y
        // at 4, z at 8 and the extra ones at 12.
        return array<float>(nullptr, static_cast<std::size_t>(n) * dims + extra);
    }

    /* Allocates the element from the open structure's memory and puts it
     * after the element pointer; false when no memory could be had. */
    bool create()
    {
        // The size is passed in units of 8 bytes. It is a whole number of them, since the
        // constructor and array() add only rounded sizes.
        base_ = static_cast<char *>(pool_alloc(static_cast<int>(size_ / UNIT)));
        if (!base_)
            return false;
        /* Cleared: what lies outside the arrays with a source, which are
         * copied when filled. */
        std::size_t at = 0;
        // Walks the gaps between the arrays with a source. It relies on their offsets ascending,
        // which holds because array() hands out places in order; otherwise offset - at would wrap
        // round to a huge length. An array at 64 using 20 bytes moves the start of the next gap to
        // 84, so its padding up to 88 is cleared too.
        for (int k = 0; k < narrays_; k++) {
            std::memset(base_ + at, 0, arrays_[k].offset - at);
            at = arrays_[k].offset + arrays_[k].used;
        }
        std::memset(base_ + at, 0, size_ - at);
        RuvElement *e = reinterpret_cast<RuvElement *>(base_);
        e->type = type_;
        // The element goes into the structure while its record is still zeros and its sourced
        // arrays are not yet written. The caller has to fill them before anything reads the
        // element.
        if (ruv_insert_element(e))
            return true;
        // Keeps the destructor from writing to a block that did not become part of the structure.
        base_ = nullptr;
        return false;
    }

    // Use only after create() has returned true. The cast is unchecked: T has to be the record
    // type that record_size() counted for this element type.
    template <typename T>
    T *record() { return static_cast<T *>(ruv_element_data(reinterpret_cast<RuvElement *>(base_))); }

    /* After create: the array's place in the element, filled. */
    template <typename T>
    T *fill(const Array<T> &a)
    {
        // Gives the pointer to store in the record. It must be called for arrays without a source
        // as well, since it is also how the record learns their place.
        T *p = reinterpret_cast<T *>(base_ + a.offset);
        copy_or_zero(p, a.src, a.count);
        // Tells the destructor to leave the array alone; without this the data just copied would
        // be cleared again.
        if (a.slot >= 0)
            arrays_[a.slot].filled = true;
        return p;
    }

    /* After create: the coordinates, each axis copied from src[axis]. */
    float *fill_coords(const Array<float> &a, const float *const src[3], int dims, int n)
    {
        // The array came from coords() and has no source, so this only finds its place and the
        // loop does the copying. An axis whose source is null keeps its zeros.
        float *p = fill(a);
        for (int c = 0; c < dims; c++)
            copy_or_zero(p + static_cast<std::size_t>(c) * n, src[c], static_cast<std::size_t>(n));
        return p;
    }

    /* After create: a string of length bytes, ended by a zero byte. */
    char *fill_string(const Array<char> &a, const char *text, std::size_t length)
    {
        char *p = fill(a);
        // Exactly length bytes are copied and zero bytes among them are kept, so a packed list of
        // several strings passes through whole. The array must have been reserved with length + 1
        // bytes.
        if (text)
            std::memcpy(p, text, length);
        p[length] = '\0';
        return p;
    }

private:
    /* The arrays with a source, in the order of their places. */
    struct Reserved {
        // The byte count here is without padding, unlike the room that the array takes up in the
        // block.
        std::size_t offset, used;
        bool filled;
    };
    // Bounds the list of arrays with a source, not the number of arrays an element can have.
    static constexpr int kMaxArrays = 12;

    int type_;
    std::size_t size_;
    // Null until create() succeeds, which is also how the destructor knows whether there is
    // anything to clear.
    char *base_ = nullptr;
    Reserved arrays_[kMaxArrays];
    int narrays_ = 0;
};

// Elements may be added in two structure states; in any other an error is reported under the
// public function's name and false returned. The helpers ask before they reserve anything, so a
// refused call leaves the structure as it was.
bool element_state(const char *fn)
{
    if (ruv_struct_state == RUV_STOP || ruv_struct_state == RUV_STNOP)
        return true;
    ruv_state_error(fn, 2, RUV_STNOP, RUV_STOP);
    return false;
}

// Negative counts are treated as empty rather than refused, which keeps the later conversions to
// size_t from turning them into huge sizes.
int non_negative(int n)
{
    return n > 0 ? n : 0;
}

/* Points in a set of loops or lines: the last end plus one. */
int points_of(int count, const int *ends)
{
    if (count <= 0 || !ends)
        return 0;
    // Each end is the index of the last point of its loop, so ends of {3, 7} describe 8 points.
    // Only the last entry is read; a negative one gives 0.
    return non_negative(ends[count - 1] + 1);
}

/* Copies n values from src with a stride into dst. */
void copy_strided(float *dst, const float *src, int n, int stride)
{
    // The stride counts floats, not bytes: with a stride of 3 the values come from src[0], src[3],
    // src[6]. A null src copies nothing and leaves the zeros of create().
    for (int i = 0; src && i < n; i++)
        dst[i] = src[static_cast<std::size_t>(i) * stride];
}

/* Types 2, 3, 6, 7, 10, 11: n points with 2 or 3 coordinates. */
void points_element(const char *fn, int type, int n, const float *x, const float *y,
                    const float *z, int stride)
{
    if (!element_state(fn))
        return;
    n = non_negative(n);
    // The 3D types store three axes even when z is null, because their readers expect a z for each
    // point; the z values are then zeros.
    int dims = z ? 3 : 2;
    if (type == RUV_EL_POLYLINE3 || type == RUV_EL_POLYMARKER3 || type == RUV_EL_FILL_AREA3)
        dims = 3;
    NewElement el(type);
    Array<float> coords = el.coords(n, dims);
    if (!el.create())
        return;
    RuvPointsData *d = el.record<RuvPointsData>();
    d->n = n;
    // No source was given when reserving, so this returns cleared floats. The axes are copied
    // below one at a time, because the caller's values may be spread out by the stride.
    d->coords = el.fill(coords);
    const float *src[3] = {x, y, z};
    for (int c = 0; c < dims; c++)
        copy_strided(d->coords + static_cast<std::size_t>(c) * n, src[c], n, stride);
}

/* Types 0, 1, 8, 9: a record of floats, then its string. */
template <typename Data>
void text_element(const char *fn, int type, Data record, const char *text)
{
    if (!element_state(fn))
        return;
    // Null text is stored as an empty string, so the record's string pointer is never null once
    // the element is made.
    std::size_t len = text ? std::strlen(text) : 0;
    NewElement el(type);
    Array<char> string = el.array<char>(nullptr, len + 1);
    if (!el.create())
        return;
    Data *d = el.record<Data>();
    *d = record;
    // Has to follow the assignment of the whole record, which carries a null string pointer and
    // would overwrite this one.
    d->string = el.fill_string(string, text, len);
}

// Stores the coordinates axis by axis, and the vertex colours behind them in the same float array
// rather than in one of their own.
void polyline_set_element(const char *fn, int type, int vertex_flag, int color_model, int lines,
                          const int *ends, const float *x, const float *y, const float *z,
                          const int *colors)
{
    if (!element_state(fn))
        return;
    lines = non_negative(lines);
    int n = points_of(lines, ends);
    int dims = type == RUV_EL_POLYLINE_SET_DATA3 ? 3 : 2;
    bool colored = vertex_flag == RUV_DATA_COLOR;
    NewElement el(type);
    Array<int> ends_a = el.array(ends, lines);
    // The extra floats are reserved whenever the flag asks for colours, even if the caller gives
    // none; they then stay zero.
    Array<float> coords = el.coords(n, dims, colored ? n : 0);
    if (!el.create())
        return;
    RuvPolylineSetData *d = el.record<RuvPolylineSetData>();
    d->vertex_flag = vertex_flag;
    d->color_model = color_model;
    d->lines = lines;
    d->ends = el.fill(ends_a);
    const float *src[3] = {x, y, z};
    d->coords = el.fill_coords(coords, src, dims, n);
    // Colour indices become floats to share the coordinate array. For n = 5 in 3D, they fill
    // places 15 to 19.
    if (colored && colors)
        for (int i = 0; i < n; i++)
            d->coords[static_cast<std::size_t>(dims) * n + i] = static_cast<float>(colors[i]);
}

// Serves the plain and the hollow sets, which have the same record and differ only in the element
// type.
void fill_area_set_element(const char *fn, int type, int sets, const int *ends, const float *x,
                           const float *y, const float *z)
{
    if (!element_state(fn))
        return;
    sets = non_negative(sets);
    int n = points_of(sets, ends);
    // Tests for the 2D type, so that both 3D types, filled and hollow, fall into the three-axis
    // case.
    int dims = type == RUV_EL_FILL_AREA_SET ? 2 : 3;
    NewElement el(type);
    Array<int> ends_a = el.array(ends, sets);
    Array<float> coords = el.coords(n, dims);
    if (!el.create())
        return;
    RuvFillAreaSetData *d = el.record<RuvFillAreaSetData>();
    d->sets = sets;
    d->ends = el.fill(ends_a);
    const float *src[3] = {x, y, z};
    d->coords = el.fill_coords(coords, src, dims, n);
}

// The colours cover the full columns x rows grid. The first cell and the block size are stored as
// given, without being checked against that grid, and no window is cut out here as it is for
// meshes.
void cell_array_element(const char *fn, int type, const float p[3], const float q[3],
                        const float r[3], int columns, int rows, int first_column,
                        int first_row, int block_columns, int block_rows, const int *colors)
{
    if (!element_state(fn))
        return;
    columns = non_negative(columns);
    rows = non_negative(rows);
    NewElement el(type);
    Array<int> colors_a = el.array(colors, static_cast<std::size_t>(columns) * rows);
    if (!el.create())
        return;
    RuvCellArrayData *d = el.record<RuvCellArrayData>();
    // The record's arrays were cleared by create(), so a null corner, such as r in the 2D call,
    // remains zeros.
    copy_or_zero(d->p, p, 3);
    copy_or_zero(d->q, q, 3);
    copy_or_zero(d->r, r, 3);
    d->columns = columns;
    d->rows = rows;
    d->first_column = first_column;
    d->first_row = first_row;
    d->block_columns = block_columns;
    d->block_rows = block_rows;
    d->colors = el.fill(colors_a);
}

void disjoint_element(const char *fn, int type, int segments, const float *x, const float *y,
                      const float *z)
{
    if (!element_state(fn))
        return;
    segments = non_negative(segments);
    int dims = type == RUV_EL_DISJOINT_POLYLINE3 ? 3 : 2;
    NewElement el(type);
    // Each segment has two end points of its own, so 3 segments take 6 points; in 2D that is 12
    // floats, six x and then six y.
    Array<float> coords = el.coords(2 * segments, dims);
    if (!el.create())
        return;
    RuvDisjointData *d = el.record<RuvDisjointData>();
    d->segments = segments;
    const float *src[3] = {x, y, z};
    d->coords = el.fill_coords(coords, src, dims, 2 * segments);
}

// Together with has_normal this splits the data flag into its parts; the combined flag answers
// true to both.
bool has_color(int flag)
{
    return flag == RUV_DATA_COLOR || flag == RUV_DATA_COLOR_NORMAL;
}

bool has_normal(int flag)
{
    return flag == RUV_DATA_NORMAL || flag == RUV_DATA_COLOR_NORMAL;
}

/* Copies the index window of a grid of row_length values per row into a
 * dense columns x rows grid of `per` values per entry. */
template <typename T>
void copy_window(T *dst, const T *src, int row_length, int first_column, int first_row,
                 int columns, int rows, int per)
{
    // Leaves dst alone, so the array keeps the zeros from create().
    if (!src)
        return;
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < columns; i++) {
            // With 10 values per row, a window starting at column 2 of row 1 and per = 3, the
            // first entry is read from (1 * 10 + 2) * 3 = 36. The casts make the products size_t,
            // so they don't overflow int on large grids.
            std::size_t from = (static_cast<std::size_t>(first_row + j) * row_length +
                                first_column + i) * per;
            // The target is dense: its rows are columns entries long, whatever the source's row
            // length.
            std::size_t to = (static_cast<std::size_t>(j) * columns + i) * per;
            for (int k = 0; k < per; k++)
                dst[to + k] = src[from + k];
        }
}

/* Types 24 to 27. */
void mesh_element(const char *fn, int type, int facet_flag, int vertex_flag, int row_length,
                  int first_column, int first_row, int columns, int rows, int color_model,
                  const int *facet_colors, const float *facet_normals, const float *x,
                  const float *y, const float *z, const int *vertex_colors,
                  const float *vertex_normals)
{
    if (!element_state(fn))
        return;
    // Clamped before the window is tested, so a negative start counts as 0 in the test below and
    // in the copying.
    columns = non_negative(columns);
    rows = non_negative(rows);
    first_column = non_negative(first_column);
    first_row = non_negative(first_row);
    /* The caller's rows hold row_length values: a window reaching past
     * them would be read from beyond the caller's arrays. */
    if (static_cast<long long>(first_column) + columns > row_length) {
        // Only the columns can be tested, since no row count of the caller's grid reaches this
        // function. The sum is made in long long so that two large ints can't overflow and slip
        // through.
        ruv_error(fn, "the index window lies beyond the row length");
        return;
    }
    bool three_d = type == RUV_EL_QUAD_MESH_DATA3 || type == RUV_EL_RECT_MESH_DATA3;
    bool rect = type == RUV_EL_RECT_MESH_DATA || type == RUV_EL_RECT_MESH_DATA3;
    std::size_t points = static_cast<std::size_t>(columns) * rows;
    // Facets lie between the grid points, so each direction has one less than its points: a 4 x 3
    // window has 3 x 2 = 6 cells. A single row or column has none.
    int cell_columns = columns > 1 ? columns - 1 : 0;
    int cell_rows = rows > 1 ? rows - 1 : 0;
    std::size_t cells = static_cast<std::size_t>(cell_columns) * cell_rows;
    bool fcolor = has_color(facet_flag), vcolor = has_color(vertex_flag);
    // Normals are kept for the 3D types only; a 2D mesh whose flag asks for them gets no normal
    // arrays, and those pointers stay cleared in the record.
    bool fnormal = three_d && has_normal(facet_flag), vnormal = three_d && has_normal(vertex_flag);

    /* The arrays are filled from the caller's index window below, so they
     * are reserved without a source. */
    NewElement el(type);
    // A rectangular mesh needs one x per column and one y per row, a quadrilateral mesh an x and a
    // y for each point. A 4 x 3 window takes 4 and 3 floats in the first case and 12 and 12 in the
    // second.
    Array<float> x_a = el.array<float>(nullptr, rect ? columns : points);
    Array<float> y_a = el.array<float>(nullptr, rect ? rows : points);
    Array<float> z_a = el.array<float>(nullptr, three_d ? points : 0);
    Array<float> fn_a = el.array<float>(nullptr, fnormal ? 3 * cells : 0);
    Array<float> vn_a = el.array<float>(nullptr, vnormal ? 3 * points : 0);
    Array<int> fc_a = el.array<int>(nullptr, fcolor ? cells : 0);
    Array<int> vc_a = el.array<int>(nullptr, vcolor ? points : 0);
    if (!el.create())
        return;
    RuvMeshData *d = el.record<RuvMeshData>();
    d->facet_flag = facet_flag;
    d->vertex_flag = vertex_flag;
    d->columns = columns;
    d->rows = rows;
    d->color_model = color_model;
    d->x = el.fill(x_a);
    d->y = el.fill(y_a);
    if (rect) {
        // The offset is added only to a pointer that is not null; otherwise copy_or_zero would no
        // longer see that the array is missing.
        copy_or_zero(d->x, x ? x + first_column : nullptr, columns);
        copy_or_zero(d->y, y ? y + first_row : nullptr, rows);
    } else {
        copy_window(d->x, x, row_length, first_column, first_row, columns, rows, 1);
        copy_window(d->y, y, row_length, first_column, first_row, columns, rows, 1);
    }
    // In 2D z is left as create() cleared it. The same holds for each optional array below: its
    // pointer is set only when its flag asks for it, so the record never points to an array of no
    // length on account of an unset flag.
    if (three_d) {
        d->z = el.fill(z_a);
        copy_window(d->z, z, row_length, first_column, first_row, columns, rows, 1);
    }
    if (fnormal) {
        d->facet_normals = el.fill(fn_a);
        // The caller's facet rows are one entry shorter than the point rows, hence row_length - 1.
        // The test above covers this too: if first_column + columns fits the points, one column
        // less fits the facets.
        copy_window(d->facet_normals, facet_normals, row_length - 1, first_column, first_row,
                    cell_columns, cell_rows, 3);
    }
    if (vnormal) {
        d->vertex_normals = el.fill(vn_a);
        copy_window(d->vertex_normals, vertex_normals, row_length, first_column, first_row,
                    columns, rows, 3);
    }
    if (fcolor) {
        d->facet_colors = el.fill(fc_a);
        copy_window(d->facet_colors, facet_colors, row_length - 1, first_column, first_row,
                    cell_columns, cell_rows, 1);
    }
    if (vcolor) {
        d->vertex_colors = el.fill(vc_a);
        copy_window(d->vertex_colors, vertex_colors, row_length, first_column, first_row,
                    columns, rows, 1);
    }
}

// The strings arrive packed in one buffer of size bytes and are stored as they are; count is not
// checked against the strings found in it.
void annot_text_set_element(const char *fn, int type, int count, const float *refs, int size,
                            const char *strings)
{
    if (!element_state(fn))
        return;
    count = non_negative(count);
    size = non_negative(size);
    // Floats per text in refs: the position and offset take two coordinates each in 2D and three
    // each in 3D, as in the single annotation texts.
    int per = type == RUV_EL_ANNOT_TEXT_SET3 ? 6 : 4;
    NewElement el(type);
    Array<float> refs_a = el.array(refs, static_cast<std::size_t>(per) * count);
    Array<char> strings_a = el.array<char>(nullptr, static_cast<std::size_t>(size) + 1);
    if (!el.create())
        return;
    RuvAnnotTextSetData *d = el.record<RuvAnnotTextSetData>();
    d->count = count;
    d->size = size;
    d->refs = el.fill(refs_a);
    /* One zero byte past the caller's bytes ends the last string even when
     * the caller's buffer does not. */
    d->strings = el.fill_string(strings_a, strings, size);
}

// For elements whose record holds no pointers into the block. The record is built by the caller
// and copied whole, so sizeof(T) must not exceed record_size(type).
template <typename T>
void value_element(const char *fn, int type, T value)
{
    if (!element_state(fn))
        return;
    NewElement el(type);
    if (!el.create())
        return;
    std::memcpy(el.record<void>(), &value, sizeof value);
    // Runs only after the label is in the structure with its value stored; a label that could not
    // be created is not reported.
    if (type == RUV_EL_LABEL)
        ruv_label_written();
}

void int_element(const char *fn, int type, int value)
{
    value_element(fn, type, RuvIntData{value});
}

void float_element(const char *fn, int type, double value)
{
    // The public setters take doubles, but the record stores a float, so precision beyond that is
    // dropped here.
    value_element(fn, type, RuvFloatData{static_cast<float>(value)});
}

}  // namespace

// Number of floats of extra data that a flag stands for. Flags outside 0 to 3 count as no data,
// which keeps the table from being read out of bounds.
int ruv_facet_size(int facet_flag)
{
    static const int sizes[4] = {0, 1, 3, 4};
    return facet_flag >= 0 && facet_flag < 4 ? sizes[facet_flag] : 0;
}

// Floats per vertex in interleaved data: x and y, then whatever the flag adds. Flag 3 gives 2 + 4
// = 6.
int ruv_vertex2_size(int vertex_flag)
{
    return 2 + ruv_facet_size(vertex_flag);
}

// As for 2D vertices but with z: flag 0 gives 3 floats and flag 3 gives 7.
int ruv_vertex3_size(int vertex_flag)
{
    return 3 + ruv_facet_size(vertex_flag);
}

void PAnnotText(double x, double y, double dx, double dy, const char *text)
{
    // Value-initialised so that the z members, which the 2D call never sets, are zeros, and the
    // string is null until text_element stores it.
    RuvAnnotTextData r{};
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.dx = static_cast<float>(dx);
    r.dy = static_cast<float>(dy);
    text_element("PAnnotText", RUV_EL_ANNOT_TEXT, r, text);
}

void PAnnotText3(double x, double y, double z, double dx, double dy, double dz, const char *text)
{
    RuvAnnotTextData r = {static_cast<float>(x),  static_cast<float>(y),  static_cast<float>(z),
                          static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz),
                          nullptr};
    text_element("PAnnotText3", RUV_EL_ANNOT_TEXT3, r, text);
}

void PPolyline(int n, const float *x, const float *y)
{
    points_element("PPolyline", RUV_EL_POLYLINE, n, x, y, nullptr, 1);
}

// Takes the count after the arrays, unlike PPolyline. The points are packed when stored, so the
// element is the same as one made without a stride.
void PPolylineWStride(const float *x, const float *y, int n, int stride)
{
    points_element("PPolylineWStride", RUV_EL_POLYLINE, n, x, y, nullptr, stride);
}

void PPolyline3(int n, const float *x, const float *y, const float *z)
{
    points_element("PPolyline3", RUV_EL_POLYLINE3, n, x, y, z, 1);
}

void PPolylineWStride3(const float *x, const float *y, const float *z, int n, int stride)
{
    points_element("PPolylineWStride3", RUV_EL_POLYLINE3, n, x, y, z, stride);
}

void PPolylineSetWData(int vertex_flag, int color_model, int lines, const int *ends,
                       const float *x, const float *y, const int *colors)
{
    polyline_set_element("PPolylineSetWData", RUV_EL_POLYLINE_SET_DATA, vertex_flag,
                         color_model, lines, ends, x, y, nullptr, colors);
}

void PPolylineSetWData3(int vertex_flag, int color_model, int lines, const int *ends,
                        const float *x, const float *y, const float *z, const int *colors)
{
    polyline_set_element("PPolylineSetWData3", RUV_EL_POLYLINE_SET_DATA3, vertex_flag,
                         color_model, lines, ends, x, y, z, colors);
}

void PPolymarker(int n, const float *x, const float *y)
{
    points_element("PPolymarker", RUV_EL_POLYMARKER, n, x, y, nullptr, 1);
}

void PPolymarker3(int n, const float *x, const float *y, const float *z)
{
    points_element("PPolymarker3", RUV_EL_POLYMARKER3, n, x, y, z, 1);
}

void PText(double x, double y, const char *text)
{
    // The z member stays zero, so the 2D and 3D texts can share one record type.
    RuvTextData r{};
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    text_element("PText", RUV_EL_TEXT, r, text);
}

void PText3(double x, double y, double z, const char *text)
{
    RuvTextData r = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), nullptr};
    text_element("PText3", RUV_EL_TEXT3, r, text);
}

void PFillArea(int n, const float *x, const float *y)
{
    points_element("PFillArea", RUV_EL_FILL_AREA, n, x, y, nullptr, 1);
}

void PFillArea3(int n, const float *x, const float *y, const float *z)
{
    points_element("PFillArea3", RUV_EL_FILL_AREA3, n, x, y, z, 1);
}

// The vertices stay interleaved as the caller gives them, unlike the axis-by-axis layout of
// PFillArea. Four vertices with flag 1 take (2 + 1) * 4 = 12 floats.
void PFillAreaWData(int facet_flag, int vertex_flag, int color_model, const float *facet, int n,
                    const float *vertices)
{
    if (!element_state("PFillAreaWData"))
        return;
    n = non_negative(n);
    NewElement el(RUV_EL_FILL_AREA_DATA);
    // A flag without facet data reserves nothing; d->facet then holds the place of the vertices,
    // so the flag decides whether it may be read.
    Array<float> facet_a = el.array(facet, ruv_facet_size(facet_flag));
    Array<float> vertices_a =
        el.array(vertices, static_cast<std::size_t>(ruv_vertex2_size(vertex_flag)) * n);
    if (!el.create())
        return;
    RuvFillAreaData *d = el.record<RuvFillAreaData>();
    d->facet_flag = facet_flag;
    d->vertex_flag = vertex_flag;
    d->color_model = color_model;
    d->n = n;
    d->facet = el.fill(facet_a);
    d->vertices = el.fill(vertices_a);
}

void PFillAreaSet(int sets, const int *ends, const float *x, const float *y)
{
    fill_area_set_element("PFillAreaSet", RUV_EL_FILL_AREA_SET, sets, ends, x, y, nullptr);
}

void PFillAreaSet3(int sets, const int *ends, const float *x, const float *y, const float *z)
{
    fill_area_set_element("PFillAreaSet3", RUV_EL_FILL_AREA_SET3, sets, ends, x, y, z);
}

void PHollowFillAreaSet3(int sets, const int *ends, const float *x, const float *y,
                         const float *z)
{
    fill_area_set_element("PHollowFillAreaSet3", RUV_EL_HOLLOW_FILL_AREA_SET3, sets, ends, x, y,
                          z);
}

// The facet data holds one group per set, not per loop end or vertex: with facet flag 2 and 5 sets
// it is 3 * 5 = 15 floats. The vertices are counted by the last entry of ends, so null ends store
// none even when vertices are given.
void PFillAreaSetWData3(int facet_flag, int vertex_flag, int color_model, const float *facets,
                        int sets, const int *ends, const float *vertices)
{
    if (!element_state("PFillAreaSetWData3"))
        return;
    sets = non_negative(sets);
    int n = points_of(sets, ends);
    NewElement el(RUV_EL_FILL_AREA_SET_DATA3);
    Array<int> ends_a = el.array(ends, sets);
    Array<float> facets_a =
        el.array(facets, static_cast<std::size_t>(ruv_facet_size(facet_flag)) * sets);
    Array<float> vertices_a =
        el.array(vertices, static_cast<std::size_t>(ruv_vertex3_size(vertex_flag)) * n);
    if (!el.create())
        return;
    RuvFillAreaSetWData *d = el.record<RuvFillAreaSetWData>();
    d->facet_flag = facet_flag;
    d->vertex_flag = vertex_flag;
    d->color_model = color_model;
    d->sets = sets;
    d->ends = el.fill(ends_a);
    d->facets = el.fill(facets_a);
    d->vertices = el.fill(vertices_a);
}

void PCellArray(double x0, double y0, double x1, double y1, int columns, int rows,
                int first_column, int first_row, int block_columns, int block_rows,
                const int *colors)
{
    // In the 2D form p holds the two x values and q the two y values, not one corner each. Code
    // that reads the record has to tell the two element types apart.
    const float p[3] = {static_cast<float>(x0), static_cast<float>(x1), 0};
    const float q[3] = {static_cast<float>(y0), static_cast<float>(y1), 0};
    cell_array_element("PCellArray", RUV_EL_CELL_ARRAY, p, q, nullptr, columns, rows,
                       first_column, first_row, block_columns, block_rows, colors);
}

void PCellArray3(const float p[3], const float q[3], const float r[3], int columns, int rows,
                 int first_column, int first_row, int block_columns, int block_rows,
                 const int *colors)
{
    cell_array_element("PCellArray3", RUV_EL_CELL_ARRAY3, p, q, r, columns, rows, first_column,
                       first_row, block_columns, block_rows, colors);
}

void PDisjointPolyline(int segments, const float *x, const float *y)
{
    disjoint_element("PDisjointPolyline", RUV_EL_DISJOINT_POLYLINE, segments, x, y, nullptr);
}

void PDisjointPolyline3(int segments, const float *x, const float *y, const float *z)
{
    disjoint_element("PDisjointPolyline3", RUV_EL_DISJOINT_POLYLINE3, segments, x, y, z);
}

// Triangles name their vertices through three corner indices each, so a vertex can be shared. The
// indices are copied without being compared with the vertex count. Two triangles over 4 vertices
// with flag 0 store 6 corners and 12 vertex floats.
void PTriMeshWData3(int facet_flag, int vertex_flag, int triangles, int vertices,
                    int color_model, const int *corners, const float *facets,
                    const float *vertex_data)
{
    if (!element_state("PTriMeshWData3"))
        return;
    triangles = non_negative(triangles);
    vertices = non_negative(vertices);
    NewElement el(RUV_EL_TRI_MESH_DATA3);
    Array<int> corners_a = el.array(corners, 3 * static_cast<std::size_t>(triangles));
    Array<float> facets_a =
        el.array(facets, static_cast<std::size_t>(ruv_facet_size(facet_flag)) * triangles);
    Array<float> vertices_a =
        el.array(vertex_data, static_cast<std::size_t>(ruv_vertex3_size(vertex_flag)) * vertices);
    if (!el.create())
        return;
    RuvTriMeshData *d = el.record<RuvTriMeshData>();
    d->facet_flag = facet_flag;
    d->vertex_flag = vertex_flag;
    d->triangles = triangles;
    d->vertices = vertices;
    d->color_model = color_model;
    d->corners = el.fill(corners_a);
    d->facets = el.fill(facets_a);
    d->vertex_data = el.fill(vertices_a);
}

// The unnamed argument after row_length is ignored. The caller must make sure that first_row +
// rows stays inside its arrays, because mesh_element tests only the columns.
void PQuadMeshWData(int facet_flag, int vertex_flag, int row_length, int, int first_column,
                    int first_row, int columns, int rows, int color_model,
                    const int *facet_colors, const float *x, const float *y,
                    const int *vertex_colors)
{
    mesh_element("PQuadMeshWData", RUV_EL_QUAD_MESH_DATA, facet_flag, vertex_flag, row_length,
                 first_column, first_row, columns, rows, color_model, facet_colors, nullptr, x, y,
                 nullptr, vertex_colors, nullptr);
}

void PQuadMeshWData3(int facet_flag, int vertex_flag, int row_length, int, int first_column,
                     int first_row, int columns, int rows, int color_model,
                     const int *facet_colors, const float *facet_normals, const float *x,
                     const float *y, const float *z, const int *vertex_colors,
                     const float *vertex_normals)
{
    mesh_element("PQuadMeshWData3", RUV_EL_QUAD_MESH_DATA3, facet_flag, vertex_flag, row_length,
                 first_column, first_row, columns, rows, color_model, facet_colors,
                 facet_normals, x, y, z, vertex_colors, vertex_normals);
}

// Here x is read from first_column and y from first_row as plain lists, though first_column +
// columns still has to fit row_length.
void PRectMeshWData(int facet_flag, int vertex_flag, int row_length, int, int first_column,
                    int first_row, int columns, int rows, int color_model,
                    const int *facet_colors, const float *x, const float *y,
                    const int *vertex_colors)
{
    mesh_element("PRectMeshWData", RUV_EL_RECT_MESH_DATA, facet_flag, vertex_flag, row_length,
                 first_column, first_row, columns, rows, color_model, facet_colors, nullptr, x, y,
                 nullptr, vertex_colors, nullptr);
}

void PRectMeshWData3(int facet_flag, int vertex_flag, int row_length, int, int first_column,
                     int first_row, int columns, int rows, int color_model,
                     const int *facet_colors, const float *facet_normals, const float *x,
                     const float *y, const float *z, const int *vertex_colors,
                     const float *vertex_normals)
{
    mesh_element("PRectMeshWData3", RUV_EL_RECT_MESH_DATA3, facet_flag, vertex_flag, row_length,
                 first_column, first_row, columns, rows, color_model, facet_colors,
                 facet_normals, x, y, z, vertex_colors, vertex_normals);
}

// Takes the faces as ends in one corner list, but stores a length per face instead. Colours and
// normals are kept in separate arrays, each present only when its flag asks for it.
void PPolyHedronWData(int facet_flag, int vertex_flag, int color_model, int faces,
                      const int *facet_colors, const float *facet_normals, int vertices,
                      const float *x, const float *y, const int *ends, const int *corners,
                      const int *vertex_colors, const float *vertex_normals)
{
    if (!element_state("PPolyHedronWData"))
        return;
    faces = non_negative(faces);
    vertices = non_negative(vertices);
    std::size_t nf = faces, nv = vertices;
    bool fcolor = has_color(facet_flag), vcolor = has_color(vertex_flag);
    bool fnormal = has_normal(facet_flag), vnormal = has_normal(vertex_flag);
    NewElement el(RUV_EL_POLYHEDRON_DATA);
    Array<float> x_a = el.array(x, nv);
    Array<float> y_a = el.array(y, nv);
    // A count of 0 when the flag does not ask for normals, so an array the caller passes anyway
    // takes no room and gets no slot.
    Array<float> fn_a = el.array(facet_normals, fnormal ? 3 * nf : 0);
    Array<float> vn_a = el.array(vertex_normals, vnormal ? 3 * nv : 0);
    // Has no source, because the lengths are computed from ends below; without ends they all stay
    // 0.
    Array<int> lengths_a = el.array<int>(nullptr, nf);
    Array<int> corners_a = el.array(corners, points_of(faces, ends));
    Array<int> fc_a = el.array(facet_colors, fcolor ? nf : 0);
    Array<int> vc_a = el.array(vertex_colors, vcolor ? nv : 0);
    if (!el.create())
        return;
    RuvPolyhedronData *d = el.record<RuvPolyhedronData>();
    d->facet_flag = facet_flag;
    d->vertex_flag = vertex_flag;
    d->color_model = color_model;
    d->faces = faces;
    d->vertices = vertices;
    d->x = el.fill(x_a);
    d->y = el.fill(y_a);
    // The null is explicit because fill() on an array of no length would return the place of the
    // next one.
    d->facet_normals = fnormal ? el.fill(fn_a) : nullptr;
    d->vertex_normals = vnormal ? el.fill(vn_a) : nullptr;
    d->face_lengths = el.fill(lengths_a);
    /* The corner array holds the corners up to the last face's end; ends
       that are not increasing must not make the faces claim more than that. */
    const int last_corner = points_of(faces, ends) - 1;
    // Turns ends into lengths, starting from -1 because an end is the index of a face's last
    // corner: ends of {3, 6, 10} give 4, 3 and 4. An end that does not advance gives a length of 0
    // and leaves previous alone, so {3, 2, 6} gives 4, 0 and 3, in all the 7 corners stored.
    for (int f = 0, previous = -1; ends && f < faces; f++) {
        // Caps an early end that exceeds the last one: for {9, 4} only 5 corners are stored, and
        // the first face gets 5 and the second 0.
        const int end = std::min(ends[f], last_corner);
        d->face_lengths[f] = end > previous ? end - previous : 0;
        if (end > previous)
            previous = end;
    }
    d->corners = el.fill(corners_a);
    d->facet_colors = fcolor ? el.fill(fc_a) : nullptr;
    d->vertex_colors = vcolor ? el.fill(vc_a) : nullptr;
}

// Each text takes 4 floats of refs, so a count of 3 reads 12; the 3D form reads 6 per text. size
// is the length in bytes of the whole string buffer.
void PAnnotTextSet(int count, const float *refs, int size, const char *strings)
{
    annot_text_set_element("PAnnotTextSet", RUV_EL_ANNOT_TEXT_SET, count, refs, size, strings);
}

void PAnnotTextSet3(int count, const float *refs, int size, const char *strings)
{
    annot_text_set_element("PAnnotTextSet3", RUV_EL_ANNOT_TEXT_SET3, count, refs, size, strings);
}

void PSetLineStyle(int style) { int_element("PSetLineStyle", RUV_EL_LINE_STYLE, style); }
void PSetLineWidth(double scale) { float_element("PSetLineWidth", RUV_EL_LINE_WIDTH, scale); }
void PSetLineColorIndex(int index) { int_element("PSetLineColorIndex", RUV_EL_LINE_COLOR, index); }
void PSetLineShadeMethod(int method) { int_element("PSetLineShadeMethod", RUV_EL_LINE_SHADE, method); }
void PSetMarkerType(int type) { int_element("PSetMarkerType", RUV_EL_MARKER_TYPE, type); }
void PSetMarkerScale(double scale) { float_element("PSetMarkerScale", RUV_EL_MARKER_SCALE, scale); }
void PSetMarkerColorIndex(int index) { int_element("PSetMarkerColorIndex", RUV_EL_MARKER_COLOR, index); }
void PSetAnnotStyle(int style) { int_element("PSetAnnotStyle", RUV_EL_ANNOT_STYLE, style); }

void PSetAnnotTextAlign(int horizontal, int vertical)
{
    value_element("PSetAnnotTextAlign", RUV_EL_ANNOT_ALIGN, RuvInt2Data{horizontal, vertical});
}

void PSetAnnotCharHeight(double height) { float_element("PSetAnnotCharHeight", RUV_EL_ANNOT_HEIGHT, height); }

void PSetAnnotCharUpVector(double x, double y)
{
    value_element("PSetAnnotCharUpVector", RUV_EL_ANNOT_UP,
                  RuvFloat2Data{static_cast<float>(x), static_cast<float>(y)});
}

void PSetAnnotTextPath(int path) { int_element("PSetAnnotTextPath", RUV_EL_ANNOT_PATH, path); }
void PSetTextFont(int font) { int_element("PSetTextFont", RUV_EL_TEXT_FONT, font); }
void PSetTextPrecision(int precision) { int_element("PSetTextPrecision", RUV_EL_TEXT_PRECISION, precision); }
void PSetCharExpansion(double expansion) { float_element("PSetCharExpansion", RUV_EL_CHAR_EXPANSION, expansion); }
void PSetCharSpacing(double spacing) { float_element("PSetCharSpacing", RUV_EL_CHAR_SPACING, spacing); }
void PSetTextColorIndex(int index) { int_element("PSetTextColorIndex", RUV_EL_TEXT_COLOR, index); }
void PSetCharHeight(double height) { float_element("PSetCharHeight", RUV_EL_CHAR_HEIGHT, height); }

void PSetCharUpVector(double x, double y)
{
    value_element("PSetCharUpVector", RUV_EL_CHAR_UP,
                  RuvFloat2Data{static_cast<float>(x), static_cast<float>(y)});
}

void PSetTextPath(int path) { int_element("PSetTextPath", RUV_EL_TEXT_PATH, path); }

void PSetTextAlignment(int horizontal, int vertical)
{
    value_element("PSetTextAlignment", RUV_EL_TEXT_ALIGN, RuvInt2Data{horizontal, vertical});
}

void PSetInteriorStyle(int style) { int_element("PSetInteriorStyle", RUV_EL_INTERIOR_STYLE, style); }
void PSetInteriorStyleIndex(int index) { int_element("PSetInteriorStyleIndex", RUV_EL_INTERIOR_STYLE_INDEX, index); }
void PSetInteriorColorIndex(int index) { int_element("PSetInteriorColorIndex", RUV_EL_INTERIOR_COLOR, index); }
void PSetInteriorShadingMethod(int method) { int_element("PSetInteriorShadingMethod", RUV_EL_INTERIOR_SHADING, method); }
void PSetInteriorReflect(int model) { int_element("PSetInteriorReflect", RUV_EL_INTERIOR_REFLECT, model); }

void PSetAreaProperties(double ambient, double diffuse, double specular, int specular_color_type,
                        int specular_color, double specular_exponent, double transparency,
                        int extra)
{
    // Not value-initialised, so a member added to this record must be assigned here before
    // value_element copies it into the element.
    RuvAreaPropertiesData d;
    d.ambient = static_cast<float>(ambient);
    d.diffuse = static_cast<float>(diffuse);
    d.specular = static_cast<float>(specular);
    d.specular_color_type = specular_color_type;
    d.extra = extra;
    d.specular_color = specular_color;
    d.specular_exponent = static_cast<float>(specular_exponent);
    d.transparency = static_cast<float>(transparency);
    value_element("PSetAreaProperties", RUV_EL_AREA_PROPERTIES, d);
}

// Holds two lists of independent length, those to switch on and those to switch off. Either may be
// empty, and a null list with a positive count is stored as that many zeros.
void PSetLightSourceState(int on_count, const int *on, int off_count, const int *off)
{
    if (!element_state("PSetLightSourceState"))
        return;
    on_count = non_negative(on_count);
    off_count = non_negative(off_count);
    NewElement el(RUV_EL_LIGHT_STATE);
    Array<int> on_a = el.array(on, on_count);
    Array<int> off_a = el.array(off, off_count);
    if (!el.create())
        return;
    RuvLightStateData *d = el.record<RuvLightStateData>();
    d->on_count = on_count;
    d->off_count = off_count;
    d->on = el.fill(on_a);
    d->off = el.fill(off_a);
}

void PSetZBufferMode(int mode) { int_element("PSetZBufferMode", RUV_EL_ZBUFFER_MODE, mode); }
void PSetCullMode(int mode) { int_element("PSetCullMode", RUV_EL_CULL_MODE, mode); }

void PSetClipPlane(int index, const float plane[4], int flag)
{
    // Starts from zeros, which is what a null plane leaves in the four coefficients.
    RuvClipPlaneData d{};
    d.index = index;
    copy_or_zero(d.plane, plane, 4);
    d.flag = flag;
    value_element("PSetClipPlane", RUV_EL_CLIP_PLANE, d);
}

void PClearClipPlane(int index) { int_element("PClearClipPlane", RUV_EL_CLEAR_CLIP_PLANE, index); }
void PSetFrontFaceMode(int mode) { int_element("PSetFrontFaceMode", RUV_EL_FRONT_FACE, mode); }
void PSetDefaultZValue(float z) { float_element("PSetDefaultZValue", RUV_EL_DEFAULT_Z, z); }
void PSetSolvedZoneEdge(float edge) { float_element("PSetSolvedZoneEdge", RUV_EL_SOLVED_ZONE_EDGE, edge); }

// The element owns the data from the call on: when it cannot be made (no
// structure open, no memory), the data is freed at once.
void PUserDefined(RuvUserDrawFn draw, RuvUserFreeFn free_fn, void *data)
{
    // Made before the state is checked, which is harmless because the constructor only computes a
    // size.
    NewElement el(RUV_EL_USER_DEFINED);
    // The state comes first, so create() does not run without an open structure. The steps of
    // value_element are written out here because that function does not tell its caller about a
    // failure, and the data would then not be freed.
    if (!element_state("PUserDefined") || !el.create()) {
        if (free_fn)
            free_fn(data);
        return;
    }
    // From here on the element holds the free function and the data; this function must not free
    // them any more.
    const RuvUserDefinedData value{draw, free_fn, data};
    std::memcpy(el.record<void>(), &value, sizeof value);
}

void PSetViewIndex(int index) { int_element("PSetViewIndex", RUV_EL_VIEW_INDEX, index); }

void PSetGlobalTransform(const float m[9])
{
    // A null m leaves all sixteen values zero; it does not stand for the identity.
    RuvMatrixData d{};
    if (m) {
        // Spreads the 3 x 3 matrix over rows and columns 0, 1 and 3 of a 4 x 4 one and puts the
        // identity in the z row and column, so z passes unchanged. m[6] and m[7] land at 12 and
        // 13, where a row-vector matrix keeps its translation: x becomes x * m[0] + y * m[3] +
        // m[6].
        const float full[16] = {m[0], m[1], 0, m[2], m[3], m[4], 0, m[5],
                                0,    0,    1, 0,    m[6], m[7], 0, m[8]};
        std::memcpy(d.m, full, sizeof full);
    }
    value_element("PSetGlobalTransform", RUV_EL_GLOBAL_TRANSFORM, d);
}

void PSetGlobalTransform3(const float m[16])
{
    // Needs no rearranging, as the caller's matrix already has the stored layout. As in the 2D
    // call, null gives all zeros.
    RuvMatrixData d{};
    copy_or_zero(d.m, m, 16);
    value_element("PSetGlobalTransform3", RUV_EL_GLOBAL_TRANSFORM3, d);
}

// The one setter with an effect beyond its element: value_element also calls ruv_label_written()
// for this type.
void PLabel(int label) { int_element("PLabel", RUV_EL_LABEL, label); }
// Stores only the number; whether a structure with that id exists is not checked here.
void PExecuteStruct(int id) { int_element("PExecuteStruct", RUV_EL_EXECUTE_STRUCT, id); }
void PReferenceStruct(int id) { int_element("PReferenceStruct", RUV_EL_REFERENCE_STRUCT, id); }
