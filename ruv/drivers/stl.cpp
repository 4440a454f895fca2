/*
 * The STL driver (type 10): the filled 3-D surfaces of the posted
 * structures become the triangular facets of an ASCII STL file.  The
 * surface elements post their facets into the frame (stl_post.cpp);
 * everything else is passed over.  The facets of a frame are held until its
 * end and written (stl_text.cpp) as a solid that readers of STL accept
 * (stl_solid.cpp).  This file holds the driver's controls and the elements
 * that set its state.
 *
 * One file for the whole driver, owned by the workstation that opened it.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/safe_file.h"
#include "ruv/drivers/driver_util.h"
#include "ruv/drivers/stl_builder.h"
#include "ruv/drivers/stl_driver.h"
#include "ruv/drivers/stl_solid.h"
#include "ruv/ruv.h"

using namespace stl_driver;

namespace {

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
int view_index;          /* the current view index */

/* The end of a frame: its facets go to the file as one solid. */
int stl_end_frame(int)
{
    /* The points of the last element are all named by now. */
    posting_done();
    if (out.fp && !frame.facet.empty())
        write_solid(out.fp, stl_build_solid(frame));
    frame.clear();
    return 0;
}

/* Elements that write nothing end the run of surface elements before
 * them. */
void el_nothing(RuvTraversalContext *, void *)
{
    source_now++;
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
    transform_changed();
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
    transform_changed();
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
    posting = false;
    /* The next file of about the same size finds its memory ready; a large
     * one's goes back. */
    if (stl_large_frame(frame.facet.capacity()) ||
        stl_solid_kept() + frame.bytes() + text_bytes() > STL_KEEP_BYTES) {
        stl_release_solid();
        release_text();
        frame = StlFrame();
        posting_done();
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
    posting = true;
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
    posting_done();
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
