// The slice tool and 3-D pick mode; see slicetool.h.
#include "engine/windows/slicetool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/quote.h"
#include "engine/data/expr.h"
#include "engine/lang/parse.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/options.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/view.h"
#include "engine/windows/display.h"
#include "engine/windows/display_state.h"
#include "engine/windows/output.h"
#include "engine/windows/anim.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"
#include "ruv/ruv.h"

namespace {

// Places a cutting plane in a box around a 3-D window's plots, turns the plane into slice
// commands, and draws the plane, box and labels. Entering the mode picks the axis, then
// SetSliceToolPlane and ApplySliceTool run; a drag moves the outline through MoveSliceToolPlane,
// and ApplySliceTool makes the slices. The axis and position are kept per window, but the box and
// plane geometry are shared by all windows, so compute_plane must run for a window before its tool
// is drawn or its label read. RestoreSliceVarNames undoes the renaming that slicing does.
constexpr float EMPTY_MIN = 3.4028235e38f, EMPTY_MAX = -3.4028235e38f;
constexpr float MARKER_SIZE = 0.05f, MARKER_TEXT_OFFSET = 0.005f;

// The axis is 1..3 with the view's sign, so code that indexes by it takes the absolute value less
// 1. The position is a fraction of the box, so it keeps its meaning when the box changes size.
struct ToolState {
    int axis = 3;
    float position = 0.5f;
};
ToolState tools[MAX_DISPLAYS];
// The three minima come first, then the three maxima, unlike the plots' extents, which go in min,
// max pairs. It describes the window last computed.
float box[6] = {EMPTY_MIN, EMPTY_MIN, EMPTY_MIN, EMPTY_MAX, EMPTY_MAX, EMPTY_MAX};
// Only the entry of the slice axis is written by compute_plane; the other two keep what they held
// before.
float plane_coords[3] = {0, 0, 0};
float plane_rect[4][3];   // the plane's corners inside the box
int name_counter = SLICE_NAME_FIRST;

bool valid(int slot) { return slot >= 0 && slot < MAX_DISPLAYS; }

// Redraws the slot at once, also inside a batch of statements.
void redraw_now(int slot)
{
    // SetDeferRedraw hands back the former setting, which is put back afterwards so that an
    // enclosing batch goes on deferring.
    int saved = SetDeferRedraw(0);
    UpdateDisplay(slot);
    SetDeferRedraw(saved);
}

// The variable and the name as given of a plot's options; none for kinds
// without a variable.
bool plot_names(PlotOptionRecord &o, int type, char **var, char **given)
{
    // The pointers lead into the record itself, so writing through them renames the plot's
    // variable. The kinds here must match those in sliceable, as ApplySliceTool needs both to
    // accept a plot.
    switch (type) {
    case PLOT_BND: *var = o.bnd.var, *given = o.bnd.given; return true;
    case PLOT_SMAT: *var = o.smat.var, *given = o.smat.given; return true;
    case PLOT_ISO: *var = o.iso.var, *given = o.iso.given; return true;
    case PLOT_PC: *var = o.pc.var, *given = o.pc.given; return true;
    case PLOT_MESH: *var = o.mesh.var, *given = o.mesh.given; return true;
    case PLOT_VEC: *var = o.vec.var, *given = o.vec.given; return true;
    case PLOT_STREAM: *var = o.stream.var, *given = o.stream.given; return true;
    case PLOT_RIBBON: *var = o.ribbon.var, *given = o.ribbon.given; return true;
    case PLOT_TOPOL: *var = o.topol.var, *given = o.topol.given; return true;
    case PLOT_LABEL: *var = o.label.var, *given = o.label.given; return true;
    case PLOT_BLOCK: *var = o.block.mesh, *given = o.block.given; return true;
    default: return false;
    }
}

// The variable the window's option record names for plots of the kind.
const char *window_var(int slot, int type)
{
    PlotOptionRecord *o = static_cast<PlotOptionRecord *>(GetPlotOptions(slot, type));
    char *var = nullptr, *given = nullptr;
    return o && plot_names(*o, type, &var, &given) ? var : nullptr;
}

// The pointer test keeps snprintf from copying a field onto itself, which is undefined for
// overlapping buffers. Longer names are cut to NAME_LEN - 1 characters.
void set_name(char *field, const char *name)
{
    if (field != name)
        std::snprintf(field, NAME_LEN, "%s", name);
}

// Such plots are passed over when slicing, though their extents still count in the box.
bool companion_or_pick(int type) { return type == PLOT_COMPANION || type == PLOT_PICK; }

// Takes extents as xmin xmax ymin ymax zmin zmax. With the box at its empty values the first plot
// replaces both ends, and since fmin and fmax pass over a NaN operand, a NaN extent leaves the box
// as it was.
void grow(const float e[6])
{
    for (int d = 0; d < 3; ++d) {
        box[d] = std::fmin(box[d], e[2 * d]);
        box[3 + d] = std::fmax(box[3 + d], e[2 * d + 1]);
    }
}

void compute_plane(int slot)
{
    // The plots may have changed since the last call, so the box is measured afresh before the
    // fraction is applied to it.
    ComputeSliceToolBox(slot);
    int a = std::abs(tools[slot].axis) - 1;
    if (a < 0 || a > 2)
        a = 2;
    // With axis -2, a is 1; a box from 2 to 10 in y and a position of 0.25 give 2 + 0.25 * 8 = 4.
    float c = box[a] + tools[slot].position * (box[3 + a] - box[a]);
    plane_coords[a] = c;
    int u = (a + 1) % 3, v = (a + 2) % 3;
    // The corners run min-min, max-min, max-max, min-max, so neighbours in the list share a side
    // and the outline can be drawn in list order.
    const float us[4] = {box[u], box[3 + u], box[3 + u], box[u]};
    const float vs[4] = {box[v], box[v], box[3 + v], box[3 + v]};
    for (int k = 0; k < 4; ++k) {
        plane_rect[k][a] = c;
        plane_rect[k][u] = us[k];
        plane_rect[k][v] = vs[k];
    }
}

// The twelve edges of a box (xmin ymin zmin xmax ymax zmax).
void draw_box_edges(const float b[6])
{
    for (int a = 0; a < 3; ++a) {
        int u = (a + 1) % 3, v = (a + 2) % 3;
        // The two bits of i choose the low or high side on the other two axes, giving four
        // parallel edges per axis. For a = 0 and i = 1 the edge runs from (xmin, ymax, zmin) to
        // (xmax, ymax, zmin).
        for (int i = 0; i < 4; ++i) {
            float p[2][3];
            for (int end = 0; end < 2; ++end) {
                p[end][a] = b[3 * end + a];
                p[end][u] = b[(i & 1) ? 3 + u : u];
                p[end][v] = b[(i & 2) ? 3 + v : v];
            }
            const float x[2] = {p[0][0], p[1][0]}, y[2] = {p[0][1], p[1][1]}, z[2] = {p[0][2], p[1][2]};
            PPolyline3(2, x, y, z);
        }
    }
}

// Five points for four corners: k % 4 returns to the first corner and closes the line.
void draw_plane_outline()
{
    float x[5], y[5], z[5];
    for (int k = 0; k < 5; ++k)
        x[k] = plane_rect[k % 4][0], y[k] = plane_rect[k % 4][1], z[k] = plane_rect[k % 4][2];
    PPolyline3(5, x, y, z);
}

// The axis the plane crosses: 0..2.
int plane_axis(int slot)
{
    const int a = std::abs(tools[slot].axis) - 1;
    return a < 0 || a > 2 ? 2 : a;
}

// The plane's world coordinate on its axis: the window's coordinate plus
// its display origin, in double.
double plane_world(int slot)
{
    const int a = plane_axis(slot);
    double origin[3];
    GetDisplayOrigin(slot, origin);
    // A float near 4000000 moves in steps of 0.25, so a sum in float would lose the fraction that
    // the label and the slice command need.
    return origin[a] + plane_coords[a];
}

void draw_labels(int slot)
{
    const int a = plane_axis(slot);
    const std::string text = SliceToolLabel(slot);
    float offset = 0.1f * (box[3] - box[0]);
    float center[3];
    for (int d = 0; d < 3; ++d)
        center[d] = (box[d] + box[3 + d]) / 2;
    for (const float *corner : plane_rect) {
        float p[3];
        for (int d = 0; d < 3; ++d) {
            // Labels move away from the box's centre, but stay in the plane on the slice axis.
            // Slicing in z with x from 0 to 10 and y from 0 to 10, the offset is 1 and the corner
            // (10, 0) gets its label at (11, -1). On an axis where the box is flat there is no
            // outward direction, so nothing moves.
            float dir = corner[d] > center[d] ? 1.0f : corner[d] < center[d] ? -1.0f : 0.0f;
            p[d] = d == a ? corner[d] : corner[d] + dir * offset;
        }
        PAnnotText3(p[0], p[1], p[2], 0, 0, 0, text.c_str());
    }
}

void draw_pick_marker(int slot, int number, float x, float y)
{
    // The marker uses the window's view index 0, whereas write_tool sets index 1 for the plane,
    // box and labels. It draws into whatever structure is open, so the caller opens and closes it.
    PSetViewIndex(GetWindowViewindex0(slot));
    int color = GetDisplayState(slot)->options.pick.color;
    PSetLineColorIndex(color);
    PSetTextColorIndex(color);
    const float h = MARKER_SIZE / 2;
    const float x1[2] = {x - h, x + h}, y1[2] = {y, y};
    const float x2[2] = {x, x}, y2[2] = {y - h, y + h};
    PPolyline(2, x1, y1);
    PPolyline(2, x2, y2);
    char text[32];
    std::snprintf(text, sizeof text, "%d", number);
    PText(x + MARKER_TEXT_OFFSET, y + MARKER_TEXT_OFFSET, text);
}

// The tool structure: view index 1, then the parts in the order given.
enum ToolLayout { TOOL_PLANE_FIRST, TOOL_LABELS_FIRST };
void write_tool(int slot, ToolLayout layout)
{
    int tool = GetFrameSliceToolStruct(slot);
    // The structure is emptied before it is filled, so anything added later, such as the pick
    // marker, lasts only until the next write.
    PEmptyStruct(tool);
    POpenStruct(tool);
    PSetViewIndex(GetWindowViewindex1(slot));
    if (layout == TOOL_PLANE_FIRST) {
        draw_plane_outline();
        draw_box_edges(box);
        draw_labels(slot);
    } else {
        draw_labels(slot);
        draw_box_edges(box);
        draw_plane_outline();
    }
    PCloseStruct();
}

// The slice command of a plot, or "" when its name cannot be written into
// a command line.
std::string slice_command(const char *slice_name, const char *given, const double point[3], const float normal[3])
{
    std::string quoted;
    // The name goes into a line that the command parser reads, so it is quoted first, and a name
    // that cannot be quoted gives no command at all.
    if (kvx_quote_name(given, quoted) != 0)
        return "";
    std::string line = "defvar ";
    line += slice_name;
    line += " aslice(" + quoted + ", ";
    line += GestureNumber(point[0]) + " " + GestureNumber(point[1]) + " " + GestureNumber(point[2]) + ", ";
    line += GestureNumber(normal[0]) + " " + GestureNumber(normal[1]) + " " + GestureNumber(normal[2]);
    line += ", 3);\n";
    return line;
}

// 4x4 inverse by Gauss-Jordan elimination with partial pivoting; false
// for a singular matrix.
bool invert(const float m[16], float out[16])
{
    // The left half starts as the matrix and the right half as the identity; the row steps that
    // turn the left into the identity turn the right into the inverse. The work is in double to
    // limit rounding.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m[4 * r + c] : (c - 4 == r ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        // Taking the largest remaining entry of the column avoids dividing by a zero or tiny one
        // when another row offers better. If even that is below 1e-12 the matrix counts as
        // singular.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        for (int k = 0; k < 8; ++k)
            std::swap(a[c][k], a[pivot][k]);
        double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = static_cast<float>(a[r][4 + c]);
    return true;
}

// The axis the view looks along: 1..3, negative along the negative axis.
int view_axis(int slot)
{
    float inverse[16];
    if (!invert(GetDisplayState(slot)->view.rotation_matrix, inverse))
        return 3;
    int err = 0;
    float p[3];
    // The inverse rotation carries the view's z direction back into the plots' axes, and the
    // largest component names the nearest axis. A result of (0.1, -0.9, 0.4) gives -2; on a tie
    // the lower axis stays. A matrix without an inverse gives 3.
    PTransformPoint3(0, 0, 1, inverse, &err, &p[0], &p[1], &p[2]);
    int best = 0;
    for (int d = 1; d < 3; ++d)
        if (std::fabs(p[d]) > std::fabs(p[best]))
            best = d;
    return p[best] < 0 ? -(best + 1) : best + 1;
}

// Whether every plot of the window can be sliced; the refusals that have
// a message print it.
bool plots_can_be_sliced(int slot)
{
    DBfile *db = GetWindowDB(slot);
    for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
        if (companion_or_pick(p->type))
            continue;
        if (p->type == PLOT_SURF)
            return false;
        char *names[MAX_PLOT_VARS], *files[MAX_PLOT_VARS];
        int count = 0, nfiles = 0;
        int status = PlotVars_Get(p->type, p, names, &count, files, &nfiles);
        MWD *data = nullptr;
        if (status == 0)
            status = MWD_Get(db, names, count, &data);
        // The names and files are freed on failure too, so this comes before the status is looked
        // at.
        FreePlotVars(names, count);
        FreePlotVars(files, nfiles);
        // Two-dimensional data in three-dimensional space is a slice already. The answer is taken
        // before MWD_Free, as the data cannot be read after it; below, only the pointer is tested.
        bool sliced = data && data->nspace == 3 && data->ndims == 2;
        MWD_Free(data);
        if (status < 0 || !data)
            return false;
        if (sliced) {
            ErrorMsg("You can not switch to 3D pick mode when you have a 3D arbitrary slice in the window.  If you "
                     "wish to use 3D pick, you must first remove the arbitrary slice.");
            return false;
        }
    }
    return true;
}

bool sliceable(int type)
{
    switch (type) {
    case PLOT_BND: case PLOT_SMAT: case PLOT_ISO: case PLOT_PC: case PLOT_MESH: case PLOT_VEC:
    case PLOT_STREAM: case PLOT_RIBBON: case PLOT_TOPOL: case PLOT_LABEL: case PLOT_BLOCK: return true;
    default: return false;
    }
}

}  // namespace

void Enter3dPickMode(int slot)
{
    if (!valid(slot) || GetDisplayRank(slot) != 3)
        return;
    if (!plots_can_be_sliced(slot))
        return;
    // The axis must be set before SetSliceToolPlane, which computes the plane from it. The checks
    // above come first, so a refused window keeps its state.
    tools[slot].axis = view_axis(slot);
    SetPickAsliceAllowed(slot, 0);
    AnimSuspend(slot);
    SetSliceToolPlane(slot, 0.5f);
    ApplySliceTool(slot, 0, 0, 0);
}

void ComputeSliceToolBox(int slot)
{
    for (int d = 0; d < 3; ++d)
        box[d] = EMPTY_MIN, box[3 + d] = EMPTY_MAX;
    PlotNode *list = GetPlotList(slot);
    if (list && list->type == PLOT_COMPANION)
        if (PlotNode *mesh = FindNthPlot(list, PLOT_MESH, 1, nullptr)) {
            std::memcpy(list->full_extents, mesh->full_extents, sizeof list->full_extents);
            list->full_extents_set = mesh->full_extents_set;
        }
    for (PlotNode *p = list; p; p = p->next) {
        const char *var = window_var(slot, p->type);
        // A slice is flat, so its own extents would shrink the box to the plane. Only a plot whose
        // variable is a defined slice may keep its full extents; the others use their plain ones.
        if (!var || !defvar_has_type(var, EXP_ASLICE))
            p->full_extents_set = 0;
        // Where the window shows the plot: from its display origin.
        float e[6];
        std::memcpy(e, p->full_extents_set ? p->full_extents : p->extents, sizeof e);
        double shift[3];
        GetPlotShift(slot, p, shift);
        // k / 2 maps the pairs 0-1, 2-3 and 4-5 to x, y and z, so both ends of an axis get the
        // same shift.
        for (int k = 0; k < 6; ++k)
            e[k] = static_cast<float>(e[k] + shift[k / 2]);
        grow(e);
    }
}

void SetSliceToolPlane(int slot, float fraction)
{
    if (!valid(slot))
        return;
    // The fraction is taken as given, without the limits MoveSliceToolPlane applies. The tool is
    // rewritten, but no redraw is asked for here.
    tools[slot].position = fraction;
    compute_plane(slot);
    write_tool(slot, TOOL_PLANE_FIRST);
}

void MoveSliceToolPlane(int slot, float delta)
{
    if (!valid(slot))
        return;
    float &pos = tools[slot].position;
    // A positive delta lowers the position: 0.5 less 0.1 is 0.4. A delta of 0.7 would give -0.2
    // and is held at SLICE_PLANE_MIN, which keeps the plane just inside the box.
    pos -= delta;
    if (pos < SLICE_PLANE_MIN)
        pos = SLICE_PLANE_MIN;
    if (pos > SLICE_PLANE_MAX)
        pos = SLICE_PLANE_MAX;
    compute_plane(slot);
    PlotFrame *f = GetCurrentFrame(slot);
    if (f) {
        // During a drag the root shows only the annotations and the tool, without the plots.
        // ApplySliceTool writes the full root again.
        PEmptyStruct(f->root);
        POpenStruct(f->root);
        PExecuteStruct(f->annot);
        PExecuteStruct(f->slice_tool);
        PCloseStruct();
    }
    write_tool(slot, TOOL_PLANE_FIRST);
    SendActivePlotToDisplayFiles();
    redraw_now(slot);
}

int ApplySliceTool(int slot, int pick, float x, float y)
{
    if (!valid(slot))
        return -1;
    int previous = GetActiveDisplay();
    winset(slot);
    // Shared way out for failures: puts back the active window, clears the tool's drawing and
    // allows slices again.
    auto fail = [&]() {
        winset(previous);
        PEmptyStruct(GetFrameSliceToolStruct(slot));
        SetPickAsliceAllowed(slot, 1);
        return -1;
    };
    compute_plane(slot);
    const int a = plane_axis(slot);
    // The plane's world point: the window's coordinates are those from its
    // display origin.
    double point[3];
    GetDisplayOrigin(slot, point);
    float normal[3] = {0, 0, 0};
    point[a] = plane_world(slot);
    normal[a] = 1;
    // The flag is 1 while the slice commands run and goes back to 0 before the redraw.
    SetPickAsliceAllowed(slot, 1);
    for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
        if (companion_or_pick(p->type))
            continue;
        char *var = nullptr, *given = nullptr;
        if (!sliceable(p->type) || !plot_names(p->options, p->type, &var, &given))
            return fail();
        if (!kvx_name_quotable(given)) {
            ErrorMsg("(ApplySliceTool) -- A plot's variable name holds a line break; it cannot be sliced.");
            return fail();
        }
        // A plot keeps its slice name from one call to the next, so moving the plane redefines the
        // same variable, say a100, instead of adding one per move. The counter serves all windows,
        // which keeps their names apart.
        if (!p->slice_name_set) {
            std::snprintf(p->slice_name, sizeof p->slice_name, "a%d", name_counter++);
            p->slice_name_set = 1;
        }
        RunCommandString(slice_command(p->slice_name, given, point, normal).c_str());
        // Only the plot's variable is replaced. The given name stays, so the next call slices the
        // original data again and RestoreSliceVarNames can return to it.
        set_name(var, p->slice_name);
    }
    SetPickAsliceAllowed(slot, 0);
    if (RedrawAllPlots(0) == -1)
        return fail();
    window_hooks().annotate(slot);
    window_hooks().annotate_info(slot);
    UpdateDisplay(slot);
    if (PlotFrame *f = GetCurrentFrame(slot)) {
        PEmptyStruct(f->root);
        write_frame_root(f);
    }
    write_tool(slot, TOOL_LABELS_FIRST);
    if (pick > 0) {
        int tool = GetFrameSliceToolStruct(slot);
        // The marker is added after write_tool, which would otherwise wipe it out.
        POpenStruct(tool);
        draw_pick_marker(slot, pick, x, y);
        PCloseStruct();
    }
    SendActivePlotToDisplayFiles();
    redraw_now(slot);
    winset(previous);
    return 0;
}

void RestoreSliceVarNames(int slot)
{
    if (!valid(slot))
        return;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
        char *var = nullptr, *given = nullptr;
        if (plot_names(p->options, p->type, &var, &given))
            set_name(var, given);
        // Forgetting the name makes the next slicing take a new number from the counter.
        p->slice_name_set = 0;
    }
    int previous = GetActiveDisplay();
    winset(slot);
    if (RedrawAllPlots(1) == 0) {
        window_hooks().annotate(slot);
        window_hooks().annotate_info(slot);
        UpdateDisplay(slot);
    }
    winset(previous);
}

void DrawSliceToolBox(int slot)
{
    if (!valid(slot))
        return;
    PlotFrame *f = GetCurrentFrame(slot);
    int highlight = GetHighlightStruct();
    if (!f || !highlight)
        return;
    const ViewState &v = GetDisplayState(slot)->view;
    float b[6];
    if (v.window3d_mode == 1 || v.window3d_mode == 2) {
        // Turns the min, max pairs into the minima-then-maxima order draw_box_edges expects.
        for (int d = 0; d < 3; ++d)
            b[d] = v.window3d[2 * d], b[3 + d] = v.window3d[2 * d + 1];
    } else {
        for (int d = 0; d < 3; ++d)
            b[d] = v.extents[2 * d], b[3 + d] = v.extents[2 * d + 1];
    }
    PEmptyStruct(highlight);
    POpenStruct(highlight);
    PExecuteStruct(f->slice_tool);
    PExecuteStruct(f->legend);
    PSetViewIndex(GetWindowViewindex1(slot));
    draw_box_edges(b);
    PCloseStruct();
    if (ws_ready(slot)) {
        // The highlight structure takes the root's place on the workstation, which is numbered
        // from 1 while slots start at 0. ShowFrameRoot makes the opposite exchange.
        PUnpostStruct(slot + 1, f->root);
        PPostStruct(slot + 1, highlight, 1.0);
    }
}

void ShowFrameRoot(int slot)
{
    PlotFrame *f = valid(slot) ? GetCurrentFrame(slot) : nullptr;
    if (!f)
        return;
    if (ws_ready(slot)) {
        PUnpostStruct(slot + 1, GetHighlightStruct());
        PPostStruct(slot + 1, f->root, 1.0);
    }
    // Drawn again when the next view change begins.
    PEmptyStruct(GetHighlightStruct());
}

// The plane's world coordinate as the slice command made of it writes it.
std::string SliceToolLabel(int slot) { return valid(slot) ? "<" + GestureNumber(plane_world(slot)) + ">" : ""; }

// 0 is no axis, so it marks an invalid slot.
int GetSliceToolAxis(int slot) { return valid(slot) ? tools[slot].axis : 0; }
float GetSliceToolPosition(int slot) { return valid(slot) ? tools[slot].position : 0; }
void GetSliceToolBox(float out[6]) { std::memcpy(out, box, sizeof box); }
void GetSliceToolPlaneCoords(float out[3]) { std::memcpy(out, plane_coords, sizeof plane_coords); }
void ResetSliceNameCounter(int first) { name_counter = first; }
