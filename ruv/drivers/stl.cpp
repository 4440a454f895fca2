/*
 * The STL driver (type 10): the filled 3-D surfaces of the posted
 * structures become the triangular facets of an ASCII STL file.  Fill
 * areas and fill area sets are fanned from their first point, triangle
 * meshes give a facet per triangle, quadrilateral and rectilinear meshes
 * two per cell; everything else is passed over.
 *
 * Points go through the current global transform as everywhere in Ruv
 * (row vectors, translation in m12..m14), and are kept as the floats the
 * file holds.  Under a mirroring transform the facet's winding is
 * reversed so that its normal still points the same way.  A facet's
 * normal is worked out from its corners as the file holds them when it is
 * written; a normal the element gives goes through the cofactor of the
 * transform's linear part, which is the inverse transpose scaled by the
 * determinant.  Normals are made unit length.
 *
 * The facets of a frame are held until its end and written as a solid
 * that readers of STL accept (stl_solid.cpp).
 *
 * One file for the whole driver, owned by the workstation that opened it.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/safe_file.h"
#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/stl_builder.h"
#include "ruv/drivers/stl_solid.h"
#include "ruv/ruv.h"

namespace {

double origin[3];        /* the world point of coordinates (0, 0, 0) */

/* The window size handed to user-defined elements. */
const int USER_WINDOW_SIZE = 2100;

RuvElementTable elements;
RuvControlTable controls;

struct StlOutput {
    SafeFile file;       /* the new file, replacing the old one when whole */
    FILE *fp = nullptr;  /* its stream */
    int ws = 0;          /* the workstation that opened it */
    std::string name;
};

StlOutput out;
int last_failed;         /* the last file closed was not written whole */
float global[16];        /* the current global transform */
int view_index;          /* the current view index */

typedef StlVec Vec;

bool finite(const Vec &a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

Vec row(int r)
{
    return {global[4 * r], global[4 * r + 1], global[4 * r + 2]};
}

/* A point's world coordinates: through the global transform, then moved
 * by the origin in double, so that the frame holds the floats the file
 * does and is mended as it will be read.  Without an origin a point is
 * left as it is (a zero keeps its sign). */
Vec transform_point(const Vec &p)
{
    const float *m = global;
    Vec w = {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
             p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
             p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    if (origin[0] != 0 || origin[1] != 0 || origin[2] != 0)
        w = {w.x + origin[0], w.y + origin[1], w.z + origin[2]};
    return w;
}

/* The cofactor matrix C of the linear part A maps u x v to (u A) x (v A),
 * so n C = nx (r1 x r2) + ny (r2 x r0) + nz (r0 x r1) with r the rows of
 * A. */
Vec transform_normal(const Vec &n, double *det)
{
    Vec r0 = row(0), r1 = row(1), r2 = row(2);
    Vec c0 = cross(r1, r2), c1 = cross(r2, r0), c2 = cross(r0, r1);
    *det = dot(r0, c0);
    return {n.x * c0.x + n.y * c1.x + n.z * c2.x, n.x * c0.y + n.y * c1.y + n.z * c2.y,
            n.x * c0.z + n.y * c1.z + n.z * c2.z};
}

/* The normal of a facet from its winding. */
Vec winding(const Vec &a, const Vec &b, const Vec &c)
{
    return cross(sub(b, a), sub(c, a));
}

/* The facets of the frame, transformed. */
StlFrame frame;

/* Facets posted by one run of surface elements, with nothing else between
 * them, come from one surface (a block's skin, a material of a block);
 * every other element, and every structure's start and end, begins a new
 * run. */
int source_now;

/* The transforms facets of the frame were posted under, and the place of
 * the current one among them (-1 until a facet needs it): runs of one
 * transform make one picture. */
std::vector<std::array<float, 16>> transforms;
int group_now = -1;

int group_of_global()
{
    if (group_now < 0) {
        std::array<float, 16> m;
        std::memcpy(m.data(), global, sizeof global);
        const auto at = std::find(transforms.begin(), transforms.end(), m);
        group_now = static_cast<int>(at - transforms.begin());
        if (at == transforms.end())
            transforms.push_back(m);
    }
    return group_now;
}

/* How far apart two computations of a corner the elements now solve may
 * lie (a part of the smallest zone edge of their block), or 0. */
float solved_reach;

/* The frame's points by their bits (the two zeros alike), each held once
 * however many elements name it: the facets of surfaces posted a polygon
 * at a time (material surfaces, zone faces) share their corners as a
 * triangle mesh's do. */
stl_build::FlatIndex point_index;

uint32_t key_bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b == 0x80000000u ? 0 : b;
}

int frame_point(const StlPoint &p)
{
    const uint32_t bx = key_bits(p.x), by = key_bits(p.y), bz = key_bits(p.z);
    const int fresh = static_cast<int>(frame.point.size());
    const int at = point_index.find_or_add(
        stl_build::hash3(bx, by, bz),
        [&](int q) {
            const StlPoint &o = frame.point[q];
            return key_bits(o.x) == bx && key_bits(o.y) == by && key_bits(o.z) == bz;
        },
        fresh);
    if (at == fresh)
        frame.point.push_back(p);
    return at;
}

/* Starts the frame's index of points afresh, giving its memory back when
 * it was large. */
void reset_points(bool give_back)
{
    if (give_back)
        point_index.release();
    point_index.reset(0);
}

/* The points of an element, each transformed into the frame when a facet
 * first names it: its number among the frame's points, or -1 when it is
 * not a number.  One element's at a time. */
StlArray<int> point_at;

class Points {
  public:
    explicit Points(std::size_t n) { point_at.assign(n, UNSEEN); }
    template <class Point>
    int operator()(std::size_t i, Point point)
    {
        int &at = point_at[i];
        if (at == UNSEEN) {
            const StlPoint p(transform_point(point(i)));
            at = finite(p) ? frame_point(p) : -1;
        }
        return at;
    }

  private:
    static constexpr int UNSEEN = -2;
};

/* The unit normal n, or 0 where it has no length, packed as the file
 * shows it. */
void pack_normal(Vec n, uint32_t packed[3])
{
    const double len = std::sqrt(dot(n, n));
    if (len > 0 && std::isfinite(len))
        n = {n.x / len, n.y / len, n.z / len};
    else
        n = {0, 0, 0};  /* readers work the normal out from the winding */
    packed[0] = stl_pack_unit(n.x);
    packed[1] = stl_pack_unit(n.y);
    packed[2] = stl_pack_unit(n.z);
}

/* The facet of the frame's points a, b, c; given, the normal its element
 * gives, before the transform.  A corner that is not a number has no
 * place in a solid: the facet is left out rather than written as "nan". */
void stl_write_facet(int a, int b, int c, const Vec *given = nullptr)
{
    if (a < 0 || b < 0 || c < 0)
        return;
    double det = dot(row(0), cross(row(1), row(2)));
    Vec tn = {0, 0, 0};
    if (given)
        tn = transform_normal(*given, &det);
    if (det < 0) {
        tn = {-tn.x, -tn.y, -tn.z};
        std::swap(b, c);
    }
    frame.post({{a, b, c}}, source_now, group_of_global());
    if (solved_reach > 0)
        for (int p : {a, b, c})
            frame.solve(p, solved_reach);
    if (given) {
        uint32_t packed[3];
        pack_normal(tn, packed);
        frame.set_normal(packed);
    }
}

/* Room for n more facets and points, growing by half at least. */
void reserve_facets(std::size_t n, std::size_t points)
{
    if (frame.facet.size() + n > frame.facet.capacity())
        frame.facet.reserve(std::max(frame.facet.size() + n, frame.facet.capacity() + frame.facet.capacity() / 2));
    if (frame.point.size() + points > frame.point.capacity())
        frame.point.reserve(std::max(frame.point.size() + points, frame.point.capacity() + frame.point.capacity() / 2));
}

/* The text of the file: facets are written into a block and the block
 * to the file when full. */
struct Text {
    std::vector<char> buf;
    std::size_t used = 0;
};
Text text;
const std::size_t TEXT_BLOCK = 1 << 16;

void put(const char *s, std::size_t n)
{
    std::memcpy(text.buf.data() + text.used, s, n);
    text.used += n;
}

void put_numbers(const char *lead, std::size_t n, const Vec &v)
{
    char *p = text.buf.data() + text.used;
    std::memcpy(p, lead, n);
    p += n;
    p = stl_put_vertex(p, v.x);
    *p++ = ' ';
    p = stl_put_vertex(p, v.y);
    *p++ = ' ';
    p = stl_put_vertex(p, v.z);
    *p++ = '\n';
    text.used = static_cast<std::size_t>(p - text.buf.data());
}

void flush_text()
{
    if (text.used)
        std::fwrite(text.buf.data(), 1, text.used, out.fp);
    text.used = 0;
}

/* The normal of facet f of the frame, negated when flip is 1: the one
 * its element gave, or else the normal of its winding, as a facet of the
 * same corners posted without a transform would have had it. */
void put_normal(const char *lead, std::size_t n, std::size_t f, uint32_t flip)
{
    uint32_t packed[3];
    if (frame.given.empty() || !frame.given_normal(f, packed)) {
        const StlFacet &t = frame.at(f);
        const Vec a = frame.point[t.v[0]], b = frame.point[t.v[1]], c = frame.point[t.v[2]];
        const Vec w = winding(a, b, c);
        /* Through the identity's cofactor, so that the signs of zero
         * components come out as they do there. */
        pack_normal({w.x * 1 + w.y * 0.0 + w.z * 0.0, w.x * 0.0 + w.y * 1 + w.z * 0.0,
                     w.x * 0.0 + w.y * 0.0 + w.z * 1},
                    packed);
    }
    char *p = text.buf.data() + text.used;
    std::memcpy(p, lead, n);
    p += n;
    p = stl_put_unit(p, packed[0] ^ flip);
    *p++ = ' ';
    p = stl_put_unit(p, packed[1] ^ flip);
    *p++ = ' ';
    p = stl_put_unit(p, packed[2] ^ flip);
    *p++ = '\n';
    text.used = static_cast<std::size_t>(p - text.buf.data());
}

/* The end of a frame: its facets go to the file as one solid. */
int stl_end_frame(int)
{
    /* The points of the last element are all named by now. */
    if (stl_large_frame(point_at.capacity()))
        StlArray<int>().swap(point_at);
    reset_points(stl_large_frame(frame.facet.size()));
    if (out.fp && !frame.facet.empty()) {
        const StlSolid solid = stl_build_solid(frame);
        /* A facet's text at its longest. */
        const std::size_t most = 12 * (STL_NUMBER_MAX + 1) + 128;
        text.buf.resize(TEXT_BLOCK + most);
        static const char NORMAL[] = "  facet normal ", LOOP[] = "    outer loop\n",
                          VERTEX[] = "      vertex ", END[] = "    endloop\n  endfacet\n";
        for (std::size_t i = 0; i < solid.size; i++) {
            const std::size_t f = solid.facet ? static_cast<std::size_t>(solid.facet[i]) : i;
            const StlFacet &t = frame.at(f);
            /* Turned over: the normal negated, the last two corners swapped. */
            const uint32_t flip = solid.flip[i] ? 1 : 0;
            put_normal(NORMAL, sizeof NORMAL - 1, f, flip);
            put(LOOP, sizeof LOOP - 1);
            put_numbers(VERTEX, sizeof VERTEX - 1, frame.point[t.v[0]]);
            put_numbers(VERTEX, sizeof VERTEX - 1, frame.point[t.v[1 + flip]]);
            put_numbers(VERTEX, sizeof VERTEX - 1, frame.point[t.v[2 - flip]]);
            put(END, sizeof END - 1);
            if (text.used >= TEXT_BLOCK)
                flush_text();
        }
        flush_text();
    }
    frame.clear();
    source_now = 0;
    transforms.clear();
    group_now = -1;
    return 0;
}

/* Point i of coordinates laid out x[n], y[n], z[n]. */
Vec coord_point(const float *coords, int n, int i)
{
    return {coords[i], coords[n + i], coords[2 * n + i]};
}

/* A fan over points first..last, ending at a point that repeats the first. */
void fan(const float *coords, int n, int first, int last)
{
    if (!out.fp || !coords || last - first < 2)
        return;
    Points at(static_cast<std::size_t>(last - first) + 1);
    auto point = [&](std::size_t i) { return coord_point(coords, n, first + static_cast<int>(i)); };
    const Vec p0 = point(0);
    for (int i = 2; i <= last - first; i++) {
        const Vec p = point(i);
        if (p.x == p0.x && p.y == p0.y && p.z == p0.z)
            return;
        stl_write_facet(at(0, point), at(i - 1, point), at(i, point));
    }
}

/* x, y, z: the first three numbers of a vertex record. */
Vec record_point(const float *records, int size, int i)
{
    const float *r = records + static_cast<std::size_t>(i) * size;
    return {r[0], r[1], r[2]};
}

/* Elements that write nothing end the run of surface elements before
 * them. */
void el_nothing(RuvTraversalContext *, void *)
{
    source_now++;
}

void el_fill_area3(RuvTraversalContext *, void *data)
{
    const RuvPointsData *d = static_cast<const RuvPointsData *>(data);
    fan(d->coords, d->n, 0, d->n - 1);
}

void el_fill_area_data3(RuvTraversalContext *, void *)
{
    std::fputs("stl_exec_pfad3 not yet implemented\n", stderr);
}

/* 15 and 29. */
void el_fill_area_set3(RuvTraversalContext *, void *data)
{
    const RuvFillAreaSetData *d = static_cast<const RuvFillAreaSetData *>(data);
    int n = ruv_set_points(d->ends, d->sets), first, last;
    for (int s = 0; s < d->sets; s++)
        if (ruv_loop_range(d->ends, d->sets, s, &first, &last))
            fan(d->coords, n, first, last);
}

void el_fill_area_set_data3(RuvTraversalContext *, void *data)
{
    const RuvFillAreaSetWData *d = static_cast<const RuvFillAreaSetWData *>(data);
    const int vsize = ruv_vertex3_size(d->vertex_flag);
    const int fsize = ruv_facet_size(d->facet_flag);
    /* Where the set's normal starts in its facet record, or -1. */
    const int normal_at = d->facet_flag == RUV_DATA_NORMAL         ? 0
                          : d->facet_flag == RUV_DATA_COLOR_NORMAL ? 1
                                                                   : -1;
    int first, last;
    for (int s = 0; s < d->sets; s++) {
        if (!out.fp || !d->vertices || !ruv_loop_range(d->ends, d->sets, s, &first, &last))
            continue;
        Points at(static_cast<std::size_t>(last - first) + 1);
        auto point = [&](std::size_t i) { return record_point(d->vertices, vsize, first + static_cast<int>(i)); };
        for (int i = 2; i <= last - first; i++) {
            const int a = at(0, point), b = at(i - 1, point), c = at(i, point);
            if (normal_at >= 0 && d->facets) {
                const float *f = d->facets + static_cast<std::size_t>(s) * fsize + normal_at;
                const Vec given = {f[0], f[1], f[2]};
                stl_write_facet(a, b, c, &given);
            } else {
                stl_write_facet(a, b, c);
            }
        }
    }
}

void el_tri_mesh3(RuvTraversalContext *, void *data)
{
    const RuvTriMeshData *d = static_cast<const RuvTriMeshData *>(data);
    if (!out.fp || !d->corners || !d->vertex_data)
        return;
    const int vsize = ruv_vertex3_size(d->vertex_flag);
    reserve_facets(d->triangles, d->vertices);
    Points at(d->vertices);
    auto point = [&](std::size_t v) { return record_point(d->vertex_data, vsize, static_cast<int>(v)); };
    for (int t = 0; t < d->triangles; t++)
        if (const int *c = ruv_triangle_corners(d, t))
            stl_write_facet(at(c[0], point), at(c[1], point), at(c[2], point));
}

/* Quadrilateral (25) and rectilinear (27) meshes: each cell as the two
 * facets (i, j) (i+1, j) (i+1, j+1) and (i, j) (i+1, j+1) (i, j+1).
 * Rectilinear meshes hold x per column and y per row, quad meshes both
 * per point; z is per point in both. */
void mesh3(const RuvMeshData *d, bool rect)
{
    if (!out.fp || !d->x || !d->y || !d->z || d->columns < 2 || d->rows < 2)
        return;
    const int nx = d->columns;
    const std::size_t points = static_cast<std::size_t>(nx) * d->rows;
    reserve_facets(2 * static_cast<std::size_t>(nx - 1) * (d->rows - 1), points);
    Points at(points);
    auto point = [&](std::size_t p) -> Vec {
        const std::size_t i = p % nx, j = p / nx;
        return {rect ? d->x[i] : d->x[p], rect ? d->y[j] : d->y[p], d->z[p]};
    };
    for (int j = 0; j + 1 < d->rows; j++)
        for (int i = 0; i + 1 < nx; i++) {
            const std::size_t p00 = static_cast<std::size_t>(j) * nx + i, p10 = p00 + 1, p01 = p00 + nx,
                              p11 = p01 + 1;
            stl_write_facet(at(p00, point), at(p10, point), at(p11, point));
            stl_write_facet(at(p00, point), at(p11, point), at(p01, point));
        }
}

void el_quad_mesh3(RuvTraversalContext *, void *data)
{
    mesh3(static_cast<const RuvMeshData *>(data), false);
}

void el_rect_mesh3(RuvTraversalContext *, void *data)
{
    mesh3(static_cast<const RuvMeshData *>(data), true);
}

void el_user_defined(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    const RuvUserDefinedData *u = static_cast<const RuvUserDefinedData *>(data);
    if (!u->draw)
        return;
    RuvTraversalState *s = tsl_current(ctx->tsl);
    float orientation[16], mapping[16], clip[6];
    const RuvViewRep *v = view_table_find(ctx->ws, s->view_index);
    std::memcpy(orientation, v ? v->orientation : s->view_orientation, sizeof orientation);
    std::memcpy(mapping, v ? v->mapping : s->view_mapping, sizeof mapping);
    std::memcpy(clip, v ? v->clip : s->clip_limits, sizeof clip);
    u->draw(u->data, orientation, mapping, clip, USER_WINDOW_SIZE, USER_WINDOW_SIZE, ctx,
            &elements);
}

void el_view_index(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    int index = static_cast<const RuvIntData *>(data)->value;
    tsl_current(ctx->tsl)->view_index = index;
    view_index = index;
    if (!view_table_find(ctx->ws, index))
        std::printf("The view index is not defined.\n\n");
}

void el_global_transform(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    const RuvMatrixData *d = static_cast<const RuvMatrixData *>(data);
    std::memcpy(tsl_current(ctx->tsl)->global_transform, d->m, sizeof d->m);
    std::memcpy(global, d->m, sizeof global);
    group_now = -1;
}

void el_solved_zone_edge(RuvTraversalContext *, void *data)
{
    source_now++;
    const float edge = static_cast<const RuvFloatData *>(data)->value;
    solved_reach = std::isfinite(edge) && edge > 0 ? static_cast<float>(stl_build::SOLVED_PART * edge) : 0.0f;
}

/* The state's view index and global transform become the driver's. */
void take_state(RuvTraversalContext *ctx)
{
    const RuvTraversalState *s = tsl_current(ctx->tsl);
    view_index = s->view_index;
    std::memcpy(global, s->global_transform, sizeof global);
    group_now = -1;
}

/* A structure's solved zone edge holds until it ends. */
int stl_execute_structure(RuvTraversalContext *ctx, RuvElement *first)
{
    source_now++;
    const float solved = solved_reach;
    ruv_execute_elements(ctx, &elements, first);
    solved_reach = solved;
    source_now++;
    take_state(ctx);
    return 0;
}

void el_execute_struct(RuvTraversalContext *ctx, void *data)
{
    int id = static_cast<const RuvIntData *>(data)->value;
    if (ruv_struct_known(id))
        stl_execute_structure(ctx, ruv_struct_first(id));
}

void el_reference_struct(RuvTraversalContext *ctx, void *data)
{
    source_now++;
    ruv_run_elements(ctx, &elements, ruv_struct_first(static_cast<const RuvIntData *>(data)->value));
    source_now++;
}

/* Ends the file with its last line; -1 when anything written to it was
 * lost. */
int finish_file(void)
{
    if (!out.fp)
        return 0;
    std::fputs("endsolid\n", out.fp);
    /* A failure is told by the caller (stl_file_failed). */
    bool failed = std::ferror(out.fp) != 0 || safe_commit(&out.file) != 0;
    safe_abandon(&out.file);
    last_failed = failed;
    out.fp = nullptr;
    out.ws = 0;
    /* The next file of about the same size finds its memory ready; a large
     * one's goes back. */
    if (stl_large_frame(frame.facet.capacity()) ||
        stl_solid_kept() + frame.bytes() + point_index.bytes() + text.buf.capacity() > STL_KEEP_BYTES) {
        stl_release_solid();
        frame = StlFrame();
        StlArray<int>().swap(point_at);
        reset_points(true);
    }
    return failed ? -1 : 0;
}

/* 0, or -1 when there is no file to write (no name, or it cannot be
 * created). */
int stl_open(int ws, const char *name, int)
{
    int closed = wsl_is_closed(ws);
    if (closed != 0)
        return closed;
    if (!name || !*name) {
        std::fprintf(stderr, "stl: no file name\n");
        return -1;
    }
    /* A second STL workstation takes the file over; the first one's file
     * is finished, not lost. */
    finish_file();
    FILE *fp = safe_open(&out.file, name) == 0 ? safe_stream(&out.file) : nullptr;
    if (!fp) {
        std::fprintf(stderr, "stl: cannot open %s: %s\n", name, std::strerror(errno));
        safe_abandon(&out.file);
        last_failed = 1;
        return -1;
    }
    out.fp = fp;
    out.ws = ws;
    out.name = name;
    std::fputs("solid\n", out.fp);
    return 0;
}

int stl_close(int ws)
{
    if (ws < 1 || ws > RUV_MAX_WORKSTATIONS || !out.fp || out.ws != ws)
        return 0;
    return finish_file();
}

int stl_redraw(int ws)
{
    if (!out.fp || out.ws != ws)
        return 0;
    RuvTslStack stack = {0, 0, nullptr};
    RuvTraversalContext ctx;
    ruv_context_init(&ctx, &stack, ws);
    take_state(&ctx);
    solved_reach = 0;
    wsl_traverse(&ctx, ws);
    tsl_free(&stack);
    return std::ferror(out.fp) ? -1 : 0;
}

int stl_set_attributes(int, int, int, int, int, const char *)
{
    return ruv_error("PSetWorkstationAttr", "cannot set attributes for a STL workstation");
}

int stl_set_stereo(int, int)
{
    return ruv_error("PSetWorkstationStereoMode", "cannot set stereo mode for a STL workstation");
}

int stl_set_aspect(int, int)
{
    return ruv_error("PSetWorkstationAspectMode", "cannot set aspect mode for a STL workstation");
}

/* Slots that are there and do nothing. */
int quiet_ws(int) { return 0; }
int quiet_banner(int, const char *) { return 0; }
int quiet_color_rep(int, int, double, double, double) { return 0; }
int quiet_color_table(int, int, const float *, const float *, const float *, int) { return 0; }
int quiet_light_rep(int, int, int, int, int, const float *, const float *, const float *,
                    const float *, double, double)
{
    return 0;
}
int quiet_locator(int, int *, int *, float *, float *) { return 0; }
/* Nothing is saved or printed from an STL workstation, and the caller is
 * told so. */
int no_save(int, const char *, const char *, const char *) { return -1; }
int no_print(int, const char *, const char *, const char *, int *result)
{
    if (result)
        *result = -1;
    return -1;
}
int quiet_immediate(int, int, double, double, const char *, int, double, int, int) { return 0; }
int quiet_expose(int, int, int, int, int) { return 0; }
int quiet_color(int, double, double, double) { return 0; }
int quiet_get_color(int, int, float *, float *, float *, uint32_t *) { return 0; }

void fill_elements(void)
{
    static const int passed_over[] = {
        RUV_EL_ANNOT_TEXT, RUV_EL_ANNOT_TEXT3, RUV_EL_POLYLINE, RUV_EL_POLYLINE3,
        RUV_EL_POLYLINE_SET_DATA, RUV_EL_POLYLINE_SET_DATA3, RUV_EL_POLYMARKER,
        RUV_EL_POLYMARKER3, RUV_EL_TEXT, RUV_EL_TEXT3, RUV_EL_FILL_AREA, RUV_EL_FILL_AREA_DATA,
        RUV_EL_FILL_AREA_SET, RUV_EL_FILL_AREA_SET_DATA, RUV_EL_CELL_ARRAY, RUV_EL_CELL_ARRAY3,
        RUV_EL_DISJOINT_POLYLINE, RUV_EL_DISJOINT_POLYLINE3, RUV_EL_QUAD_MESH_DATA,
        RUV_EL_RECT_MESH_DATA, RUV_EL_POLYHEDRON_DATA, RUV_EL_ANNOT_TEXT_SET, RUV_EL_ANNOT_TEXT_SET3, RUV_EL_LABEL};
    std::memset(&elements, 0, sizeof elements);
    for (int t : passed_over)
        elements.fn[t] = el_nothing;
    for (int t = RUV_EL_LINE_STYLE; t <= RUV_EL_DEFAULT_Z; t++)
        elements.fn[t] = el_nothing;
    elements.fn[RUV_EL_FILL_AREA3] = el_fill_area3;
    elements.fn[RUV_EL_FILL_AREA_DATA3] = el_fill_area_data3;
    elements.fn[RUV_EL_FILL_AREA_SET3] = el_fill_area_set3;
    elements.fn[RUV_EL_FILL_AREA_SET_DATA3] = el_fill_area_set_data3;
    elements.fn[RUV_EL_TRI_MESH_DATA3] = el_tri_mesh3;
    elements.fn[RUV_EL_QUAD_MESH_DATA3] = el_quad_mesh3;
    elements.fn[RUV_EL_RECT_MESH_DATA3] = el_rect_mesh3;
    elements.fn[RUV_EL_HOLLOW_FILL_AREA_SET3] = el_fill_area_set3;
    elements.fn[RUV_EL_USER_DEFINED] = el_user_defined;
    elements.fn[RUV_EL_VIEW_INDEX] = el_view_index;
    elements.fn[RUV_EL_GLOBAL_TRANSFORM] = el_global_transform;
    elements.fn[RUV_EL_GLOBAL_TRANSFORM3] = el_global_transform;
    elements.fn[RUV_EL_EXECUTE_STRUCT] = el_execute_struct;
    elements.fn[RUV_EL_REFERENCE_STRUCT] = el_reference_struct;
    elements.fn[RUV_EL_SOLVED_ZONE_EDGE] = el_solved_zone_edge;
}

void fill_controls(void)
{
    RuvControlTable &t = controls;
    std::memset(&t, 0, sizeof t);
    t.open = stl_open;
    t.close = stl_close;
    t.end_frame = stl_end_frame;
    t.redraw = stl_redraw;
    t.set_attributes = stl_set_attributes;
    t.set_stereo = stl_set_stereo;
    t.set_aspect = stl_set_aspect;
    t.set_banner = quiet_banner;
    t.set_color_rep = quiet_color_rep;
    t.set_color_table = quiet_color_table;
    t.set_light_rep = quiet_light_rep;
    t.request_locator = quiet_locator;
    t.save_image = no_save;
    t.print_image = no_print;
    t.immediate_annot_text = quiet_immediate;
    t.immediate_text = quiet_immediate;
    t.execute_structure = stl_execute_structure;
    t.window_destroyed = quiet_ws;
    t.expose = quiet_expose;
    t.resize = quiet_ws;
    t.invert_image = quiet_ws;
    t.set_background = quiet_color;
    t.set_foreground = quiet_color;
    t.get_color = quiet_get_color;
    t.driver_changed = quiet_ws;
}

}  // namespace

RuvControlTable *stl_install(void)
{
    fill_elements();
    fill_controls();
    reset_points(false);
    ruv_identity(global);
    view_index = 0;
    return &controls;
}

int stl_file_failed(void)
{
    return last_failed;
}

void stl_set_origin(const double o[3])
{
    for (int a = 0; a < 3; a++)
        origin[a] = o[a];
}
