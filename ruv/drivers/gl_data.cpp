/*
 * GL primitives with data: polyline sets, the fill area set, triangle,
 * quad and rectilinear meshes, the polyhedron and the cell array, coloured
 * per point, per facet or per cell from their data.
 *
 * Colours from the data are sent without the cache comparison.  Indices
 * that element data gives (corners, ends, cell blocks) are checked against
 * the arrays before use: a triangle, face or cell that names something
 * outside them is left out.
 */
#include "ruv/drivers/gl_render.h"

#include <cstdint>
#include <vector>

namespace {

/* Columns of cells a mesh strip covers at most; neighbouring strips share
 * one column of points. */
const int STRIP_COLUMNS = 128;

/* ---- Polyline sets (types 4, 5) ------------------------------------------ */

void polyline_set(RuvTraversalContext *ctx, const RuvPolylineSetData *d, bool three_d)
{
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvGL &gl = *ruvgl;
    const RuvGLColorTable *table = ruvgl_color_table(ctx->ws);
    int n = ruv_set_points(d->ends, d->lines);
    const float *x = d->coords, *y = x + n, *z = y + n;
    const float *colors = three_d ? z + n : z;
    float z0 = s->default_z;
    auto vertex = [&](int i) {
        const float v[3] = {x[i], y[i], three_d ? z[i] : z0};
        gl.Vertex3fv(v);
    };
    int mode = d->vertex_flag == RUV_DATA_NONE ? 0
               : d->vertex_flag != RUV_DATA_COLOR ? -1
               : s->line_shading == 1 ? 1
               : s->line_shading == 2 ? 2 : -1;
    if (mode < 0)
        return;
    if (three_d)
        ruvgl_lighting_off(s);
    else
        ruvgl_fog_off();
    if (mode == 0)
        ruvgl_state_color(ctx, s->line_color);
    int first, last;
    for (int k = 0; k < d->lines; k++) {
        if (!ruv_loop_range(d->ends, d->lines, k, &first, &last))
            continue;
        gl.Begin(GL_LINE_STRIP);
        for (int i = first; i <= last; i++) {
            if (mode == 1 && i > first)
                vertex(i);  /* ends the segment in the colour of its first point */
            if (mode != 0)
                ruvgl_data_color(ctx, table, ruvgl_float_color_index(colors[i]));
            vertex(i);
        }
        gl.End();
    }
    if (three_d)
        ruvgl_lighting_on(s);
    else
        ruvgl_fog_on();
}

void polyline_set2(RuvTraversalContext *ctx, void *data)
{
    polyline_set(ctx, static_cast<RuvPolylineSetData *>(data), false);
}

void polyline_set3(RuvTraversalContext *ctx, void *data)
{
    polyline_set(ctx, static_cast<RuvPolylineSetData *>(data), true);
}

/* ---- Fill area set (type 17) ---------------------------------------------- */

/* A vertex or facet record: the colour, when there is one, comes before
 * the normal. */
const float *record_normal(const float *rec, int flag)
{
    return flag == RUV_DATA_COLOR_NORMAL ? rec + 1 : rec;
}

/* Whether every set of a fill area set is one triangle (set k ends at
 * 3 k + 2), as the material surfaces give them. */
bool triangles_only(const int *ends, int sets)
{
    for (int k = 0; k < sets; k++)
        if (ends[k] != 3 * k + 2)
            return false;
    return true;
}

/* The corners of sets of one triangle in the order Mesa draws a polygon of
 * three (its first corner last): set k's are 3 k + 1, 3 k + 2, 3 k.  Kept
 * from one set to the next. */
std::vector<GLuint> set_corners;

/* Triangles that the drawing library may hold before it is asked to draw
 * them: Mesa's rasterizer keeps every triangle of a frame until the frame
 * ends or it is flushed, in room that grows with them. */
const long FLUSH_TRIANGLES = 1L << 14;
long triangles_held = 0;

/* Sets of one triangle each whose vertex records are a position and a
 * normal, handed to GL as arrays in one call: the same triangles, to the
 * pixel, that a polygon per set gives, smoothly shaded from the same vertex
 * normals.  GL's current normal is left that of the last vertex, as
 * though each vertex had been sent by itself. */
void triangle_sets(const float *vertices, int sets)
{
    const RuvGL &gl = *ruvgl;
    const RuvGLArraysInUse in_use;
    const GLsizei count = 3 * sets, stride = 6 * sizeof(float);
    if (set_corners.size() < static_cast<std::size_t>(count)) {
        set_corners.resize(static_cast<std::size_t>(count));
        for (GLuint k = 0; k < static_cast<GLuint>(count); k += 3) {
            set_corners[k] = k + 1;
            set_corners[k + 1] = k + 2;
            set_corners[k + 2] = k;
        }
    }
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, stride, vertices);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.NormalPointer(GL_FLOAT, stride, vertices + 3);
    gl.DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, set_corners.data());
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_NORMAL_ARRAY);
    gl.Normal3fv(vertices + 6L * (count - 1) + 3);
    triangles_held += sets;
    if (triangles_held >= FLUSH_TRIANGLES) {
        gl.Flush();
        triangles_held = 0;
    }
}

void fill_area_set_data(RuvTraversalContext *ctx, void *data)
{
    const RuvFillAreaSetWData *d = static_cast<RuvFillAreaSetWData *>(data);
    const RuvTraversalState *s = ruvgl_state(ctx);
    const RuvGL &gl = *ruvgl;
    const RuvGLColorTable *table = ruvgl_color_table(ctx->ws);
    int vf = d->vertex_flag, ff = d->facet_flag;
    if (vf < RUV_DATA_NONE || vf > RUV_DATA_COLOR_NORMAL ||
        (vf == RUV_DATA_NONE && (ff < RUV_DATA_COLOR || ff > RUV_DATA_COLOR_NORMAL)))
        return;
    long vsize = ruv_vertex3_size(vf), fsize = ruv_facet_size(ff);
    bool color_material = vf == RUV_DATA_COLOR_NORMAL ||
                          (vf == RUV_DATA_NONE && ff == RUV_DATA_COLOR_NORMAL);
    if (vf == RUV_DATA_NORMAL || (vf == RUV_DATA_NONE && ff == RUV_DATA_NORMAL))
        ruvgl_state_color(ctx, s->interior_color);
    if (vf == RUV_DATA_NORMAL && d->sets > 0 && triangles_only(d->ends, d->sets)) {
        triangle_sets(d->vertices, d->sets);
        return;
    }
    if (color_material) {
        gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        gl.Enable(GL_COLOR_MATERIAL);
    }
    int first, last;
    for (int k = 0; k < d->sets; k++) {
        if (!ruv_loop_range(d->ends, d->sets, k, &first, &last))
            continue;
        const float *facet = d->facets + k * fsize;
        gl.Begin(GL_POLYGON);
        if (vf == RUV_DATA_NONE) {
            if (ff != RUV_DATA_COLOR)
                gl.Normal3fv(record_normal(facet, ff));
            if (ff != RUV_DATA_NORMAL)
                ruvgl_data_color(ctx, table, ruvgl_float_color_index(facet[0]));
        }
        for (int i = first; i <= last; i++) {
            const float *v = d->vertices + i * vsize;
            if (vf == RUV_DATA_NORMAL || vf == RUV_DATA_COLOR_NORMAL)
                gl.Normal3fv(record_normal(v + 3, vf));
            if (vf == RUV_DATA_COLOR || vf == RUV_DATA_COLOR_NORMAL)
                ruvgl_data_color(ctx, table, ruvgl_float_color_index(v[3]));
            gl.Vertex3fv(v);
        }
        gl.End();
    }
    if (color_material)
        gl.Disable(GL_COLOR_MATERIAL);
}

/* ---- Triangle mesh (type 23) ---------------------------------------------- */

/* A mesh is handed to GL as arrays: its own vertex records (positions and
 * normals) and its own corner list, in a few draw calls, where a call per
 * vertex would have GL gather the vertices anew into buffers of its own.
 * What the arrays need beyond the mesh's is kept from one mesh to the
 * next: the packed colours of the vertices, and the corners of the
 * drawable triangles when a triangle names a vertex the mesh lacks. */
std::vector<uint32_t> mesh_colors;
std::vector<int> mesh_corners;

/* Triangles per glDrawElements: GL copies the vertices a call reaches,
 * which for the meshes of the plots lie close together in the list. */
const long DRAW_TRIANGLES = 1L << 16;
static_assert(sizeof(int) == sizeof(GLuint), "corners go to GL as they are");

/* The corners to draw from: the mesh's own when every one names a vertex
 * of it, else those of the triangles that do (ruv_triangle_corners). */
const int *drawable_corners(const RuvTriMeshData *d, long *count)
{
    const long n = 3L * d->triangles;
    const unsigned vertices = static_cast<unsigned>(d->vertices);
    bool all = true;
    for (long i = 0; i < n && all; i++)
        all = static_cast<unsigned>(d->corners[i]) < vertices;
    if (all) {
        *count = n;
        return d->corners;
    }
    mesh_corners.clear();
    for (int t = 0; t < d->triangles; t++)
        if (const int *c = ruv_triangle_corners(d, t))
            mesh_corners.insert(mesh_corners.end(), c, c + 3);
    *count = static_cast<long>(mesh_corners.size());
    return mesh_corners.data();
}

/* The packed colour of every vertex (its record's colour index after the
 * position). */
const uint32_t *vertex_colors(const RuvTriMeshData *d, const RuvGLColorTable *table, long vsize)
{
    mesh_colors.resize(static_cast<std::size_t>(d->vertices));
    const float *v = d->vertex_data + 3;
    for (int i = 0; i < d->vertices; i++, v += vsize) {
        uint32_t packed = table->packed[ruvgl_float_color_index(*v)];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        packed = __builtin_bswap32(packed);  /* bytes in memory order R, G, B, A */
#endif
        mesh_colors[static_cast<std::size_t>(i)] = packed;
    }
    return mesh_colors.data();
}

void tri_mesh(RuvTraversalContext *ctx, void *data)
{
    const RuvTriMeshData *d = static_cast<RuvTriMeshData *>(data);
    int vf = d->vertex_flag;
    if (vf < RUV_DATA_COLOR || vf > RUV_DATA_COLOR_NORMAL || d->triangles <= 0 || d->vertices <= 0)
        return;
    const RuvGL &gl = *ruvgl;
    const RuvGLArraysInUse in_use;
    if (vf == RUV_DATA_NORMAL)
        ruvgl_state_color(ctx, ruvgl_state(ctx)->interior_color);
    long vsize = ruv_vertex3_size(vf), count = 0;
    bool colors = vf != RUV_DATA_NORMAL, normals = vf != RUV_DATA_COLOR;
    const int *corners = drawable_corners(d, &count);
    if (count == 0)
        return;
    const GLsizei stride = static_cast<GLsizei>(sizeof(float) * vsize);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, stride, d->vertex_data);
    if (normals) {
        gl.EnableClientState(GL_NORMAL_ARRAY);
        gl.NormalPointer(GL_FLOAT, stride, d->vertex_data + (vf == RUV_DATA_COLOR_NORMAL ? 4 : 3));
    }
    if (colors) {
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, vertex_colors(d, ruvgl_color_table(ctx->ws), vsize));
    }
    for (long first = 0; first < count; first += 3 * DRAW_TRIANGLES) {
        long n = count - first < 3 * DRAW_TRIANGLES ? count - first : 3 * DRAW_TRIANGLES;
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(n), GL_UNSIGNED_INT, corners + first);
    }
    gl.DisableClientState(GL_VERTEX_ARRAY);
    if (normals)
        gl.DisableClientState(GL_NORMAL_ARRAY);
    if (colors) {
        gl.DisableClientState(GL_COLOR_ARRAY);
        /* GL leaves its current colour undefined after a colour array: the
         * next colour from the state is sent whatever it is. */
        ctx->color_cache = -1;
    }
}

/* ---- Quad and rectilinear meshes (types 24..27) ---------------------------- */

enum class PointData { None, Color, Normal, ColorNormal };

/* The points of one row of cells of a mesh as GL takes them (positions,
 * packed colours, normals) and its strips' first points and counts, kept
 * from one row and one mesh to the next. */
std::vector<float> strip_positions, strip_normals;
std::vector<uint32_t> strip_colors;
std::vector<GLint> strip_first;
std::vector<GLsizei> strip_count;

struct Mesh {
    RuvTraversalContext *ctx;
    const RuvMeshData *d;
    const RuvGLColorTable *table;
    bool rect;       /* x per column and y per row */
    bool three_d;
    float z0;        /* z of 2-D meshes */
    int nx, ny;

    Mesh(RuvTraversalContext *c, const RuvMeshData *data, bool rectilinear, bool depth)
        : ctx(c), d(data), table(ruvgl_color_table(c->ws)), rect(rectilinear), three_d(depth),
          z0(ruvgl_state(c)->default_z), nx(data->columns), ny(data->rows) {}

    /* Something to draw, with every array the data asks for. */
    bool usable(PointData what, bool facets) const
    {
        if (nx < 2 || ny < 2 || !d->x || !d->y || (three_d && !d->z))
            return false;
        bool color = what == PointData::Color || what == PointData::ColorNormal;
        bool normal = what == PointData::Normal || what == PointData::ColorNormal;
        if (facets)
            return (!color || d->facet_colors) && (!normal || d->facet_normals);
        return (!color || d->vertex_colors) && (!normal || d->vertex_normals);
    }

    void vertex(int i, int j) const
    {
        long k = static_cast<long>(j) * nx + i;
        const float v[3] = {rect ? d->x[i] : d->x[k], rect ? d->y[j] : d->y[k],
                            three_d ? d->z[k] : z0};
        ruvgl->Vertex3fv(v);
    }

    /* Each row of cells as triangle strips of at most STRIP_COLUMNS
     * columns, with per column the point of row j, then row j + 1 (or the
     * other way round with upper_first).  The points of a row of cells go
     * to GL as arrays (strip_points), its strips in one call; GL's current
     * colour and normal are left those of the last point, as though each
     * point had been sent by itself. */
    void strips(PointData what, bool upper_first) const
    {
        if (!usable(what, false))
            return;
        const RuvGL &gl = *ruvgl;
        const RuvGLArraysInUse in_use;
        const bool color = what == PointData::Color || what == PointData::ColorNormal;
        const bool normal = what == PointData::Normal || what == PointData::ColorNormal;
        const std::size_t points = 2 * static_cast<std::size_t>(nx);
        strip_positions.resize(3 * points);
        if (color)
            strip_colors.resize(points);
        if (normal)
            strip_normals.resize(3 * points);
        strip_first.clear();
        strip_count.clear();
        for (int off = 0; off < nx - 1; off += STRIP_COLUMNS - 1) {
            const int end = off + STRIP_COLUMNS < nx ? off + STRIP_COLUMNS : nx;
            strip_first.push_back(2 * off);
            strip_count.push_back(2 * (end - off));
        }
        gl.EnableClientState(GL_VERTEX_ARRAY);
        gl.VertexPointer(3, GL_FLOAT, 0, strip_positions.data());
        if (color) {
            gl.EnableClientState(GL_COLOR_ARRAY);
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, strip_colors.data());
        }
        if (normal) {
            gl.EnableClientState(GL_NORMAL_ARRAY);
            gl.NormalPointer(GL_FLOAT, 0, strip_normals.data());
        }
        for (int j = 0; j < ny - 1; j++) {
            const int first_row = upper_first ? j + 1 : j, second_row = upper_first ? j : j + 1;
            for (int i = 0; i < nx; i++) {
                strip_point(2 * i, i, first_row, color, normal);
                strip_point(2 * i + 1, i, second_row, color, normal);
            }
            gl.MultiDrawArrays(GL_TRIANGLE_STRIP, strip_first.data(), strip_count.data(),
                               static_cast<GLsizei>(strip_first.size()));
        }
        gl.DisableClientState(GL_VERTEX_ARRAY);
        if (color)
            gl.DisableClientState(GL_COLOR_ARRAY);
        if (normal)
            gl.DisableClientState(GL_NORMAL_ARRAY);
        // The last point sent, as the calls one point at a time left it.
        const long last = static_cast<long>(upper_first ? ny - 2 : ny - 1) * nx + (nx - 1);
        if (color)
            ruvgl_data_color(ctx, table, d->vertex_colors[last]);
        if (normal)
            gl.Normal3fv(d->vertex_normals + 3 * last);
    }

    /* Point (i, j) of the mesh as point n of the strip arrays. */
    void strip_point(std::size_t n, int i, int j, bool color, bool normal) const
    {
        const long k = static_cast<long>(j) * nx + i;
        float *p = &strip_positions[3 * n];
        p[0] = rect ? d->x[i] : d->x[k];
        p[1] = rect ? d->y[j] : d->y[k];
        p[2] = three_d ? d->z[k] : z0;
        if (color) {
            uint32_t packed = table->packed[ruvgl_color_index(d->vertex_colors[k])];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            packed = __builtin_bswap32(packed);  /* bytes in memory order R, G, B, A */
#endif
            strip_colors[n] = packed;
        }
        if (normal)
            for (int c = 0; c < 3; c++)
                strip_normals[3 * n + c] = d->vertex_normals[3 * k + c];
    }

    /* One primitive per cell in its facet colour, with the facet normal
     * before each corner when asked. */
    void cells(GLenum mode, bool normals) const
    {
        PointData what = normals ? PointData::ColorNormal : PointData::Color;
        if (!usable(what, true))
            return;
        const RuvGL &gl = *ruvgl;
        static const int CORNERS[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int j = 0; j < ny - 1; j++)
            for (int i = 0; i < nx - 1; i++) {
                long cell = static_cast<long>(j) * (nx - 1) + i;
                ruvgl_data_color(ctx, table, d->facet_colors[cell]);
                gl.Begin(mode);
                for (const int *c : CORNERS) {
                    if (normals)
                        gl.Normal3fv(d->facet_normals + 3 * cell);
                    vertex(i + c[0], j + c[1]);
                }
                gl.End();
            }
    }

    void interior_strips(PointData what) const
    {
        ruvgl_state_color(ctx, ruvgl_state(ctx)->interior_color);
        strips(what, false);
    }
};

void color_material_on()
{
    ruvgl->ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    ruvgl->Enable(GL_COLOR_MATERIAL);
}

void color_material_off()
{
    ruvgl->Disable(GL_COLOR_MATERIAL);
}

/* Types 24 and 26. */
void mesh2(const Mesh &m, GLenum cell_mode)
{
    int ff = m.d->facet_flag, vf = m.d->vertex_flag;
    if (ff == RUV_DATA_COLOR)
        m.cells(cell_mode, false);
    else if (vf == RUV_DATA_COLOR)
        m.strips(PointData::Color, false);
    else if (ff == RUV_DATA_NONE && vf == RUV_DATA_NONE)
        m.interior_strips(PointData::None);
}

void quad_mesh(RuvTraversalContext *ctx, void *data)
{
    mesh2(Mesh(ctx, static_cast<RuvMeshData *>(data), false, false), GL_QUADS);
}

void rect_mesh(RuvTraversalContext *ctx, void *data)
{
    mesh2(Mesh(ctx, static_cast<RuvMeshData *>(data), true, false), GL_POLYGON);
}

void quad_mesh3(RuvTraversalContext *ctx, void *data)
{
    Mesh m(ctx, static_cast<RuvMeshData *>(data), false, true);
    int ff = m.d->facet_flag, vf = m.d->vertex_flag;
    if (ff == RUV_DATA_NONE && vf == RUV_DATA_NONE) {
        m.interior_strips(PointData::None);
    } else if (ff == RUV_DATA_COLOR) {
        m.cells(GL_QUADS, false);
    } else if (ff == RUV_DATA_COLOR_NORMAL) {
        color_material_on();
        m.cells(GL_QUADS, true);
        color_material_off();
    } else if (vf == RUV_DATA_COLOR_NORMAL) {
        color_material_on();
        m.strips(PointData::ColorNormal, true);
        color_material_off();
    } else if (vf == RUV_DATA_COLOR) {
        m.strips(PointData::Color, false);
    } else if (vf == RUV_DATA_NORMAL) {
        m.interior_strips(PointData::Normal);
    }
}

void rect_mesh3(RuvTraversalContext *ctx, void *data)
{
    Mesh m(ctx, static_cast<RuvMeshData *>(data), true, true);
    int ff = m.d->facet_flag, vf = m.d->vertex_flag;
    if (ff == RUV_DATA_NONE && vf == RUV_DATA_NONE)
        m.interior_strips(PointData::None);
    else if (ff == RUV_DATA_COLOR)
        m.cells(GL_POLYGON, false);
    else if (vf == RUV_DATA_COLOR)
        m.strips(PointData::Color, false);
    else if (vf == RUV_DATA_NORMAL)
        m.interior_strips(PointData::Normal);
}

/* ---- Polyhedron (type 28) ------------------------------------------------- */

void polyhedron(RuvTraversalContext *ctx, void *data)
{
    const RuvPolyhedronData *d = static_cast<RuvPolyhedronData *>(data);
    bool vertex_colors = d->vertex_flag == RUV_DATA_COLOR && d->vertex_colors;
    bool facet_colors = !vertex_colors && d->facet_flag == RUV_DATA_COLOR && d->facet_colors;
    if (!vertex_colors && !facet_colors)
        return;
    const RuvGL &gl = *ruvgl;
    const RuvGLColorTable *table = ruvgl_color_table(ctx->ws);
    float z0 = ruvgl_state(ctx)->default_z;
    unsigned vertices = static_cast<unsigned>(d->vertices);
    ruvgl_fog_off();
    long offset = 0;
    for (int f = 0; f < d->faces; f++) {
        const int *corner = d->corners + offset;
        int length = d->face_lengths[f];
        offset += length;
        bool inside = true;
        for (int k = 0; k < length && inside; k++)
            inside = static_cast<unsigned>(corner[k]) < vertices;
        if (!inside)
            continue;
        if (facet_colors)
            ruvgl_data_color(ctx, table, d->facet_colors[f]);
        gl.Begin(GL_POLYGON);
        for (int k = 0; k < length; k++) {
            int v = corner[k];
            if (vertex_colors)
                ruvgl_data_color(ctx, table, d->vertex_colors[v]);
            const float p[3] = {d->x[v], d->y[v], z0};
            gl.Vertex3fv(p);
        }
        gl.End();
    }
    ruvgl_fog_on();
}

/* ---- Cell array (type 18) -------------------------------------------------- */

void cell_array(RuvTraversalContext *ctx, void *data)
{
    const RuvCellArrayData *d = static_cast<RuvCellArrayData *>(data);
    int nx = d->block_columns, ny = d->block_rows;
    long columns = d->columns, total = columns * d->rows;
    if (nx <= 0 || ny <= 0 || total <= 0 || !d->colors)
        return;
    const RuvGL &gl = *ruvgl;
    const RuvGLColorTable *table = ruvgl_color_table(ctx->ws);
    float z0 = ruvgl_state(ctx)->default_z;
    float x0 = d->p[0], x1 = d->p[1], y0 = d->q[0], y1 = d->q[1];
    float dx = (x1 - x0) / nx, dy = (y1 - y0) / ny;
    /* Only rows of the colour array are visited, so a block reaching far
     * outside it costs nothing. */
    long j_first = d->first_row < 0 ? -static_cast<long>(d->first_row) : 0;
    long j_end = static_cast<long>(d->rows) - d->first_row;
    if (j_end > ny)
        j_end = ny;
    ruvgl_fog_off();
    for (long j = j_first; j < j_end; j++) {
        long base = (j + d->first_row) * columns + d->first_column;
        long i_first = base < 0 ? -base : 0;
        long i_end = total - base < nx ? total - base : nx;
        for (long i = i_first; i < i_end; i++) {
            ruvgl_data_color(ctx, table, d->colors[base + i]);
            float xa = x0 + i * dx, xb = x0 + (i + 1) * dx;
            float ya = y0 + j * dy, yb = y0 + (j + 1) * dy;
            const float corners[4][3] = {{xa, ya, z0}, {xb, ya, z0}, {xb, yb, z0}, {xa, yb, z0}};
            gl.Begin(GL_POLYGON);
            for (const float *c : corners)
                gl.Vertex3fv(c);
            gl.End();
        }
    }
    ruvgl_fog_on();
}

}  // namespace

void ruvgl_data_elements(RuvElementTable *t)
{
    RuvElementFn *fn = t->fn;
    fn[RUV_EL_POLYLINE_SET_DATA] = polyline_set2;
    fn[RUV_EL_POLYLINE_SET_DATA3] = polyline_set3;
    fn[RUV_EL_FILL_AREA_SET_DATA3] = fill_area_set_data;
    fn[RUV_EL_CELL_ARRAY] = cell_array;
    fn[RUV_EL_TRI_MESH_DATA3] = tri_mesh;
    fn[RUV_EL_QUAD_MESH_DATA] = quad_mesh;
    fn[RUV_EL_QUAD_MESH_DATA3] = quad_mesh3;
    fn[RUV_EL_RECT_MESH_DATA] = rect_mesh;
    fn[RUV_EL_RECT_MESH_DATA3] = rect_mesh3;
    fn[RUV_EL_POLYHEDRON_DATA] = polyhedron;
}

std::size_t ruvgl_release_mesh_arrays(void)
{
    const std::size_t bytes = sizeof(uint32_t) * (mesh_colors.capacity() + strip_colors.capacity()) +
                              sizeof(int) * mesh_corners.capacity() +
                              sizeof(float) * (strip_positions.capacity() + strip_normals.capacity()) +
                              sizeof(GLint) * strip_first.capacity() + sizeof(GLsizei) * strip_count.capacity() +
                              sizeof(GLuint) * set_corners.capacity();
    std::vector<uint32_t>().swap(mesh_colors);
    std::vector<int>().swap(mesh_corners);
    std::vector<float>().swap(strip_positions);
    std::vector<float>().swap(strip_normals);
    std::vector<uint32_t>().swap(strip_colors);
    std::vector<GLint>().swap(strip_first);
    std::vector<GLsizei>().swap(strip_count);
    std::vector<GLuint>().swap(set_corners);
    return bytes;
}
