// Views: each slot's view state, the Ruv view representations built from
// it (view 0 the screen, 1 the plots, 2 lines over surfaces, 3 the triad),
// the resets from the plots' extents and the view commands (copies
// between windows and locking: view_copy.cpp).
//
// Matrices are 4x4 floats in Ruv's storage order (row vectors);
// PComposeMatrix3(a, b) applies b first, then a.  Angles are in degrees.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "brek/brek.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/plot_types.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/color.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/display.h"
#include "engine/data/matrix.h"
#include "engine/windows/output.h"
#include "engine/windows/viewer.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"
#include "ruv/ruv.h"

namespace {

// Ordered xmin, xmax, ymin, ymax, as fractions of the display. The slot viewports start from this
// one; FULL_VIEWPORT is only handed out by GetDefaultViewport.
constexpr float DEFAULT_VIEWPORT[4] = {0.25f, 0.95f, 0.2f, 0.9f};
constexpr float FULL_VIEWPORT[4] = {0.1f, 0.95f, 0.1f, 0.95f};
constexpr float DEFAULT_OFFSET = 0.002f;
// The dscale that matches the nearest eye distance reset_3d_camera uses: 1.7142857 * 0.35 = 0.6 of
// S. Writing it back means that the next reset computes 0.6 S again and no longer counts it as too
// small.
constexpr float DSCALE_MIN = 1.7142857f;   // 0.6 / 0.35
constexpr float DSCALE_MAX = 995.0f;
// The event mode of a window whose extents are not valid yet, see UpdateWindowEventMode.
constexpr int WIDGET_EVENT_NONE = 6;
// Where a surface is seen from before any turn: 30 degrees above the
// plane of its data and 30 degrees round from its -y side, so that x runs
// across the picture, y into it and the heights up.  Looking along x
// (the surface edge-on, its x axis a point) hides the surface's shape.
constexpr float SURFACE_EYE[3] = {0.4330127f, -0.75f, 0.5f};
// Seen so, the corner nearest the eye comes out towards it and the
// perspective enlarges it: the frame is widened by this much so that the
// whole box and its labels fit.
constexpr float SURFACE_FRAME = 1.4f;

// Indexed by edge first, then slot: slot_viewport[2][s] is ymin of slot s. This is the viewport
// asked for; ViewState::viewport is the one in use, which fit_aspect may have narrowed and which a
// 3-D view sets to the unit square. Keeping the request apart lets a later reset start again from
// the full area.
float slot_viewport[4][MAX_DISPLAYS];
bool viewports_ready = false;
bool default_viewport_set[MAX_DISPLAYS];
// One depth offset shared by all slots. A change reaches a window only when its 3-D views are next
// built in views_3d.
float view_index_offset = DEFAULT_OFFSET;
// Start, end and fade, in that order, shared by all slots; the accessors below read and write them
// without checking a range.
float depth_cue[3] = {0.3f, 0.7f, 3.0f};
// The last representations built for each slot and view index, recorded even when the workstation
// is not ready. GetAppliedViewRep hands out pointers into this table.
ViewRep applied[MAX_DISPLAYS][4];
// The drawing widget's event mode of each slot, for the viewer windows.
int event_modes[MAX_DISPLAYS];

// Fills the table on first use, so that the functions reading or writing slot viewports work
// whichever is called first. The flag matters: a second fill would wipe viewports set since. Slots
// from MAX_WINDOWS on start at zero and get their default in InitViewState.
void init_viewports()
{
    if (viewports_ready)
        return;
    for (int s = 0; s < MAX_DISPLAYS; ++s)
        for (int i = 0; i < 4; ++i)
            slot_viewport[i][s] = s < MAX_WINDOWS ? DEFAULT_VIEWPORT[i] : 0.0f;
    viewports_ready = true;
}

ViewState &view(int slot) { return display_states[slot].view; }

void identity(float m[16])
{
    // In a 4x4 matrix stored as 16 floats the diagonal sits at 0, 5, 10 and 15, the multiples of
    // 5.
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

void set3(float v[3], float a, float b, float c) { v[0] = a, v[1] = b, v[2] = c; }

int rank_of(int slot) { return display_slots[slot].rank; }

// The block defaults the view resets restore.
void reset_curve_block(ViewState &v)
{
    // Mode 0 makes ResetViewCurve take the limits from the extents, so the 0 to 1 values are only
    // placeholders until a mode is set.
    v.domain_mode = v.range_mode = 0;
    v.domain[0] = 0, v.domain[1] = 1, v.range[0] = 0, v.range[1] = 1;
    v.limits_origin[0] = v.limits_origin[1] = 0;
}

// A curve window's domain or range set while the window's origin was
// another (its curves moved) is moved to the origin now, so that it keeps
// its world coordinates.
void follow_curve_origin(int slot, ViewState &v)
{
    // The origin is read in the window's own axes (already swapped under flipxy), so entry 0
    // belongs to the domain and entry 1 to the range.
    double now[2];
    GetWindowAxesOrigin(slot, now);
    float *limits[2] = {v.domain, v.range};
    for (int a = 0; a < 2; ++a) {
        if (now[a] == v.limits_origin[a])
            continue;
        // Stored limit plus old origin must equal new limit plus new origin. A domain of 2 to 3
        // kept from origin 1000, with the origin now 990, shifts by 10 to 12 to 13: still 1002 to
        // 1003 in the world.
        const double shift = v.limits_origin[a] - now[a];
        for (int k = 0; k < 2; ++k)
            limits[a][k] = static_cast<float>(limits[a][k] + shift);
        // Recording the new origin makes a second call do nothing; without it each reset would
        // shift the limits again.
        v.limits_origin[a] = now[a];
    }
}
void reset_2d_block(ViewState &v)
{
    v.window2d_mode = 0;
    v.fullframe = 0;
    v.window2d[0] = 0, v.window2d[1] = 1, v.window2d[2] = 0, v.window2d[3] = 1;
    v.window2d_origin[0] = v.window2d_origin[1] = 0;
}

// A 2-D window set while the window's origin was another (a slice made
// since, or a view copied from a window of another) is moved to the
// origin now, so that it keeps its world coordinates.
void follow_origin(int slot, ViewState &v)
{
    // Unlike the curve limits, this origin is kept in the data's axes, which is why SetViewFlipXY
    // swaps window2d but leaves window2d_origin alone.
    double now[2];
    GetWorldOrigin2d(slot, now);
    if (now[0] == v.window2d_origin[0] && now[1] == v.window2d_origin[1])
        return;
    for (int a = 0; a < 2; ++a) {
        // window2d is stored in the window's axes, so under flipxy its first pair holds data y and
        // has to move by the y origin, and its second pair by the x origin.
        const int d = v.flipxy ? 1 - a : a;
        const double shift = v.window2d_origin[d] - now[d];
        for (int k = 2 * a; k < 2 * a + 2; ++k)
            v.window2d[k] = static_cast<float>(v.window2d[k] + shift);
    }
    v.window2d_origin[0] = now[0], v.window2d_origin[1] = now[1];
}
void reset_3d_block(ViewState &v)
{
    // Drops the turns, zooms and pans of both kinds: the parameters reset_3d_camera reads (zoom,
    // pan, angles) and the two matrices that the interactive commands accumulate into. perspective
    // and dscale are left as they are.
    v.zoom = 1;
    v.panx = v.pany = v.latitude = v.longitude = 0;
    v.center_set = 0;
    set3(v.center, 0, 0, 0);
    identity(v.mapping_matrix);
    identity(v.rotation_matrix);
    v.window3d_mode = 0;
    const float box[6] = {0, 1, 0, 1, 0, 1};
    std::memcpy(v.window3d, box, sizeof box);
}

void reset_areas(ViewState &v)
{
    // The first value cycles through 2 to 7 as i grows, so areas 0 and 6 start alike; the other
    // values are the same for every area.
    for (int i = 0; i < MATERIAL_AREAS; ++i)
        v.areas[i] = {i % 6 + 2, 0.5f, 1.0f, 1.0f, 1, 2.0f, 0.0f};
}

// The orientation and mapping parameters the 2-D and curve resets write.
void set_flat_mapping(int slot, const float window[4])
{
    // Writes parameters only; nothing reaches Ruv until ApplyView. It needs a window already in
    // the window's axes, and starts from the slot's requested viewport, so an earlier narrowing by
    // fit_aspect does not pile up.
    ViewState &v = view(slot);
    init_viewports();
    std::memcpy(v.window, window, sizeof v.window);
    for (int i = 0; i < 4; ++i)
        v.viewport[i] = slot_viewport[i][slot];
    v.viewport[4] = 0, v.viewport[5] = 1;
    v.projection = 0;
    // The reference point sits over the middle of the window, so the parallel projection runs
    // straight along z and does not shear the picture.
    set3(v.prp, (window[0] + window[1]) / 2, (window[2] + window[3]) / 2, 2);
    v.view_plane = 1, v.back_plane = 0, v.front_plane = 1;
    set3(v.vrp, 0, 0, 0);
    // Flipping is done by the camera, not by the data. With the normal along -z and x pointing up,
    // the horizontal axis is up cross normal = +y, so data y runs left to right and x upwards.
    // Keeping the normal at +z would make y run right to left.
    if (v.flipxy) {
        set3(v.vpn, 0, 0, -1);
        set3(v.vup, 1, 0, 0);
    } else {
        set3(v.vpn, 0, 0, 1);
        set3(v.vup, 0, 1, 0);
    }
    // Copied after the depth range 4 and 5 is set, because clip takes all six numbers.
    std::memcpy(v.clip, v.viewport, sizeof v.clip);
}

bool store_rep(int slot, int index, const float orient[16], const float mapping[16], const float *right,
               const float clip[6])
{
    // Records the representation first, then passes it to Ruv. The record lets GetAppliedViewRep
    // answer for a slot whose workstation is not ready; in that case the call counts as a success
    // and a later ApplyView is needed to send it.
    ViewRep &r = applied[slot][index];
    r.set = 1;
    r.stereo = right != nullptr;
    std::memcpy(r.orientation, orient, sizeof r.orientation);
    std::memcpy(r.mapping, mapping, sizeof r.mapping);
    // Without a right-eye matrix the old mapping_right stays in the record, so readers must look
    // at stereo before using it.
    if (right)
        std::memcpy(r.mapping_right, right, sizeof r.mapping_right);
    std::memcpy(r.clip, clip, sizeof r.clip);
    if (!ws_ready(slot))
        return true;
    const ViewState &v = view(slot);
    // Ruv's workstation numbers start at 1 and slots at 0, hence slot + 1.
    if (right)
        return PSetStereoViewRep3(slot + 1, index, orient, mapping, right, clip, v.clip_flags[0],
                                  v.clip_flags[1], v.clip_flags[2]) == 0;
    return PSetViewRep3(slot + 1, index, orient, mapping, clip, v.clip_flags[0], v.clip_flags[1],
                        v.clip_flags[2]) == 0;
}

int apply_2d(int slot)
{
    // Builds one orientation and one mapping from the state set_flat_mapping left. On an error
    // from Ruv it returns before storing, so the representations recorded earlier remain in force.
    const ViewState &v = view(slot);
    int err = 0;
    float orient[16], mapping[16];
    PEvalViewOrientationMatrix3(v.vrp[0], v.vrp[1], v.vrp[2], v.vpn[0], v.vpn[1], v.vpn[2], v.vup[0], v.vup[1],
                                v.vup[2], &err, orient);
    if (err)
        return -1;
    float vp[6] = {v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3], 0, 1};
    PEvalViewMappingMatrix3(v.window, vp, v.projection, v.prp[0], v.prp[1], v.prp[2], v.view_plane,
                            v.back_plane, v.front_plane, &err, mapping);
    if (err)
        return -1;
    // Views 1 and 2 get the same matrices: a flat window has no surfaces to lift lines from, so no
    // depth offset is needed. Both must still be set, since plots may be drawn through either
    // index.
    store_rep(slot, 1, orient, mapping, nullptr, vp);
    store_rep(slot, 2, orient, mapping, nullptr, vp);
    return 0;
}

// Narrows the viewport vp {xmin, xmax, ymin, ymax} of a 2-D window to the
// window's aspect, unless full frame; false when it is left as it is.  The
// rule needs a window with area; a degenerate one keeps the viewport (and
// its mapping is refused by Ruv).
bool fit_aspect(const ViewState &v, const float window[4], float vp[4])
{
    // aspect is the wanted ratio of x units to y units. The comparison is written so that a NaN in
    // the window or aspect also leaves the viewport alone.
    float wx = window[1] - window[0], wy = window[3] - window[2], a = v.aspect;
    if (v.fullframe || !(wx > 0 && wy > 0 && a > 0))
        return false;
    // Only one side shrinks, and the lower-left corner stays put. With aspect 1, a viewport of
    // 0.25 to 0.95 by 0.2 to 0.9 and a window 2 wide and 1 high, ymax becomes 0.2 + 0.7 * 0.5 =
    // 0.55. For a window 1 wide and 2 high, xmax becomes 0.25 + 0.7 * 0.5 = 0.6.
    if (wx < wy / a)
        vp[1] = vp[0] + (vp[1] - vp[0]) * a * wx / wy;
    else
        vp[3] = vp[2] + (vp[3] - vp[2]) * (wy / wx) / a;
    return true;
}

// The three views of a 3-D window's state (1 the plots, 2 lines over
// surfaces, 3 the triad) into reps[0..2]; false when a matrix cannot be
// made.
bool views_3d(const ViewState &v, ViewRep reps[3])
{
    // Works from the state alone and stores nothing, so the same code serves both apply_3d and the
    // trial runs that decide whether a change is acceptable. On false the contents of reps are
    // incomplete and must not be used.
    int err = 0;
    // The depth offset of view 2, as a fraction of the depth range; a
    // degenerate mapping or zoom gives no offset rather than a division by
    // zero.
    float m00 = v.mapping_matrix[0];
    // Dividing by the mapping matrix's x scale and by the zoom shrinks the offset as the view is
    // magnified, so lines do not float off their surface. The default 0.002 gives 0.002 unzoomed
    // and 0.001 after ZoomView3d by 2, which doubles m00.
    float k = m00 != 0 && v.zoom != 0 ? view_index_offset / m00 / v.zoom : 0.0f;
    float orient[16], rotated[16];
    PEvalViewOrientationMatrix3(v.vrp[0], v.vrp[1], v.vrp[2], v.vpn[0], v.vpn[1], v.vpn[2], v.vup[0], v.vup[1],
                                v.vup[2], &err, orient);
    if (err)
        return false;
    // The accumulated rotation is applied after the orientation has moved the view reference point
    // to the origin, so turns are about the middle of the box and along the viewer's axes, not the
    // data's.
    PComposeMatrix3(v.rotation_matrix, orient, &err, rotated);
    // Both views squeeze depth by the same factor 1 - k, but view 2 starts at k instead of 0. A
    // line lying exactly on a surface therefore lands k nearer the front than the surface at every
    // depth, and wins the z-buffer test.
    float vp1[6] = {v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3], 0, 1 - k};
    float vp2[6] = {v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3], k, 1};
    for (int index = 1; index <= 2; ++index) {
        const float *vp = index == 1 ? vp1 : vp2;
        ViewRep &r = reps[index - 1];
        r.stereo = v.stereo != 0;
        std::memcpy(r.orientation, rotated, sizeof r.orientation);
        std::memcpy(r.clip, vp, sizeof r.clip);
        if (v.stereo) {
            PEvalStereoViewMappingMatrix3(v.window, vp, v.projection, v.prp[0], v.prp[1], v.prp[2], v.view_plane,
                                          v.back_plane, v.front_plane, v.eye_offset, &err, r.mapping,
                                          r.mapping_right);
            if (err)
                return false;
            // The mapping matrix is applied last, in viewport coordinates running from 0 to 1;
            // PanView and ZoomView3d rely on that when they compose onto it. In stereo both eyes
            // need it, or they would show different pans and zooms.
            PComposeMatrix3(v.mapping_matrix, r.mapping, &err, r.mapping);
            PComposeMatrix3(v.mapping_matrix, r.mapping_right, &err, r.mapping_right);
        } else {
            PEvalViewMappingMatrix3(v.window, vp, v.projection, v.prp[0], v.prp[1], v.prp[2], v.view_plane,
                                    v.back_plane, v.front_plane, &err, r.mapping);
            if (err)
                return false;
            PComposeMatrix3(v.mapping_matrix, r.mapping, &err, r.mapping);
        }
    }
    // The triad: the rotation without its translation, in the lower-left
    // corner.
    ViewRep &t = reps[2];
    t.stereo = v.stereo != 0;
    float rot[16];
    std::memcpy(rot, v.rotation_matrix, sizeof rot);
    // With row vectors entries 12 to 14 are the translation and 3, 7 and 11 the homogeneous
    // column. Clearing them keeps the triad in its corner when the plots were turned about a
    // centre other than the origin.
    if (!v.stereo)
        rot[3] = rot[7] = rot[11] = rot[12] = rot[13] = rot[14] = 0, rot[15] = 1;
    // The triad uses the window's viewing direction but the reference point 0 0 0, since it stands
    // at its own origin and not at the data.
    PEvalViewOrientationMatrix3(0, 0, 0, v.vpn[0], v.vpn[1], v.vpn[2], v.vup[0], v.vup[1], v.vup[2], &err,
                                t.orientation);
    if (err)
        return false;
    PComposeMatrix3(rot, t.orientation, &err, t.orientation);
    const float w3[4] = {-1, 1, -1, 1};
    const float vp3[6] = {0, 0.2f, 0, 0.2f, 0, 1};
    std::memcpy(t.clip, vp3, sizeof t.clip);
    if (v.stereo)
        PEvalStereoViewMappingMatrix3(w3, vp3, v.projection, 0, 0, 2, 1, -1, 1, v.eye_offset, &err, t.mapping,
                                      t.mapping_right);
    else
        PEvalViewMappingMatrix3(w3, vp3, 0, 0, 0, 2, 1, -1, 1, &err, t.mapping);
    return !err;
}

int apply_3d(int slot)
{
    // All three views are built before the first is stored, so a failure leaves the window with
    // its previous set and never with a mixture of old and new.
    ViewRep reps[3];
    if (!views_3d(view(slot), reps))
        return -1;
    for (int index = 1; index <= 3; ++index) {
        const ViewRep &r = reps[index - 1];
        store_rep(slot, index, r.orientation, r.mapping, r.stereo ? r.mapping_right : nullptr, r.clip);
    }
    return 0;
}

// Whether a picture drawn through the matrix orientation x mapping can be
// mapped back to the world (what label culling and picking do).
bool invertible(const float orientation[16], const float mapping[16])
{
    float r[16], inverse[16];
    // The product is tested as a whole because that is what mapping back uses. Both the product
    // and its inverse have to be finite: a very small scale can pass the inversion and still
    // overflow in the inverse.
    matrix_multiply4(orientation, mapping, r);
    for (float x : r)
        if (!std::isfinite(x))
            return false;
    if (matrix_invert4(r, inverse) != 0)
        return false;
    for (float x : inverse)
        if (!std::isfinite(x))
            return false;
    return true;
}

// Whether the plots' views of a 3-D window's state can be inverted.
bool views_3d_invertible(const ViewState &v)
{
    ViewRep reps[3];
    if (!views_3d(v, reps))
        return false;
    // Only views 1 and 2 are tested; the triad is not used to map back to the data. In stereo the
    // right eye has its own matrix and can fail by itself.
    for (int i = 0; i < 2; ++i) {
        if (!invertible(reps[i].orientation, reps[i].mapping))
            return false;
        if (reps[i].stereo && !invertible(reps[i].orientation, reps[i].mapping_right))
            return false;
    }
    return true;
}

void autoscale_check(int slot, int mode_a, int mode_b)
{
    const ViewState &v = view(slot);
    if (!v.autoscale_view && (mode_a == 0 || mode_b == 0))
        SetAutoscale(1, 0);
    else if (v.autoscale_view && (mode_a == 2 || mode_b == 2))
        SetAutoscale(1, 1);
}

void widen(float e[6], const float p[6], int d, bool first)
{
    // Curves (d 1) have y values too: x and y for every d, z for d 3.
    for (int axis = 0; axis < (d >= 3 ? 3 : 2); ++axis) {
        // The first plot's extents are copied, not merged, so whatever the extents held before has
        // no influence.
        if (first) {
            e[2 * axis] = p[2 * axis], e[2 * axis + 1] = p[2 * axis + 1];
        } else {
            // fmin and fmax return the other operand when one is NaN, so a NaN bound in one plot
            // does not spoil the range gathered from the others.
            e[2 * axis] = std::fmin(e[2 * axis], p[2 * axis]);
            e[2 * axis + 1] = std::fmax(e[2 * axis + 1], p[2 * axis + 1]);
        }
    }
}

// The frame's state structure holds the window's z-buffer mode.
void write_state(int slot, int zbuffer)
{
    // A frame without a state structure gives 0 and is skipped. The structure is emptied before it
    // is written, so repeated calls replace the mode instead of adding one element after another.
    int id = GetFrameStateStruct(slot);
    if (!id)
        return;
    PEmptyStruct(id);
    POpenStruct(id);
    PSetZBufferMode(zbuffer);
    PCloseStruct();
}

// The dimension a plot counts for in the extents: a surface plot adds one.
int plot_dimension(const PlotNode *p) { return p->nspace + (p->type == PLOT_SURF ? 1 : 0); }

// Whether a list holds a plot that makes its window 3-D.
bool shows_3d(const PlotNode *list)
{
    // The test is for exactly 3. A surface over 2-D data counts as 3, but a surface plot with
    // nspace 3 would count as 4 and is passed over here and in the extents loops.
    for (const PlotNode *p = list; p; p = p->next)
        if (plot_dimension(p) == 3)
            return true;
    return false;
}

// A plot's extents where the window shows it: shifted from its own
// coordinates to the window's (GetPlotShift), in double.
void shown_extents(int slot, const PlotNode *p, float e[6])
{
    // The copy is shifted, not the plot's own extents, which stay in the plot's coordinates.
    // Extents of 0 to 1 with a shift of 10 come out as 10 to 11. The sum is formed in double and
    // rounded to float once.
    std::memcpy(e, p->extents, 6 * sizeof(float));
    double shift[3];
    GetPlotShift(slot, p, shift);
    for (int a = 0; a < 3; ++a)
        if (shift[a] != 0)
            for (int k = 2 * a; k < 2 * a + 2; ++k)
                e[k] = static_cast<float>(e[k] + shift[a]);
}

}  // namespace

// ------------------------------------------------------------ state

void InitViewState(int slot)
{
    // Puts a slot's state back to its defaults and then applies them through ResetViewport. The
    // order matters: the state is complete and the applied table cleared before that last call,
    // which reads the one and refills the other.
    if (!ValidDisplayId(slot))
        return;
    ViewState &v = view(slot);
    float keep_colors[3][2];
    static bool colors_set[MAX_DISPLAYS];
    // The palette bounds outlive the reset. On the first call for a slot there is nothing to keep,
    // so 0 and 1 are used; afterwards the bounds found in the state are saved before the memset
    // and put back below.
    for (int c = 0; c < 3; ++c) {
        keep_colors[c][0] = colors_set[slot] ? v.palette[c][0] : 0.0f;
        keep_colors[c][1] = colors_set[slot] ? v.palette[c][1] : 1.0f;
    }
    colors_set[slot] = true;
    std::memset(&v, 0, sizeof v);
    v.workstation = slot + 1;
    v.viewindex1 = 1, v.viewindex2 = 2, v.viewindex3 = 3;
    v.navigate = 1;
    set3(v.vpn, 0, 0, 1);
    set3(v.vup, 0, 1, 0);
    const float unit[6] = {0, 1, 0, 1, 0, 1};
    std::memcpy(v.window, unit, sizeof v.window);
    std::memcpy(v.viewport, unit, sizeof v.viewport);
    set3(v.prp, 0.5f, 0.5f, 2);
    v.view_plane = 1, v.back_plane = 0, v.front_plane = 1;
    v.eye_offset = 0.02f;
    std::memcpy(v.clip, unit, sizeof v.clip);
    v.clip_flags[0] = v.clip_flags[1] = v.clip_flags[2] = 1;
    reset_curve_block(v);
    reset_2d_block(v);
    reset_3d_block(v);
    std::memcpy(v.extents, unit, sizeof v.extents);
    v.triad = 1;
    v.aspect = 1.0f;
    ResetLights(&v);
    v.reflectance = 3;
    for (int c = 0; c < 3; ++c)
        v.palette[c][0] = keep_colors[c][0], v.palette[c][1] = keep_colors[c][1];
    // Comes after the bounds are restored, since it is given the three bound pairs.
    FillPalette("hot", v.palette[0], v.palette[1], v.palette[2]);
    reset_areas(v);
    v.dscale = 2.0f;
    // Has to be on before ResetViewport runs: with autoscaling off and the modes at 0,
    // autoscale_check would freeze the window at the current extents.
    v.autoscale_view = v.autoscale_data = 1;
    init_viewports();
    if (slot >= MAX_WINDOWS && !default_viewport_set[slot])
        for (int i = 0; i < 4; ++i)
            slot_viewport[i][slot] = DEFAULT_VIEWPORT[i];
    default_viewport_set[slot] = true;
    // Must precede ResetViewport, which may store new representations; clearing afterwards would
    // lose them. For a slot of rank 3 viewport returns early, so the table stays empty until the
    // 3-D view is applied.
    std::memset(applied[slot], 0, sizeof applied[slot]);
    ResetViewport(slot);
}

void RefreshView(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    SetWindowColorTable(slot);
    SetWindowLights(slot);
    // A rank other than 1 or 2 is treated as 3-D here.
    int r = rank_of(slot);
    if (r == 1)
        ResetViewCurve(slot);
    else if (r == 2)
        ResetView2d(slot);
    else
        ResetView3d(slot);
}

int CopyViewState(int from, int to)
{
    // Copies the state but applies nothing: the target shows it only after a reset or ApplyView.
    // The slot's requested viewport is held outside ViewState, so it is not copied either, and the
    // next flat reset brings the target's own back.
    if (from == to || !ValidDisplayId(from) || !ValidDisplayId(to))
        return 0;
    ViewState &dst = view(to);
    ViewState keep = dst;
    dst = view(from);
    // These fields say which workstation and views the target draws through and whether it is
    // locked. Taking them from the source would make the target draw into the other window's
    // workstation.
    dst.workstation = keep.workstation;
    dst.viewindex1 = keep.viewindex1, dst.viewindex2 = keep.viewindex2, dst.viewindex3 = keep.viewindex3;
    dst.view_lock = keep.view_lock;
    if (to < MAX_WINDOWS)
        std::memcpy(dst.lights, keep.lights, sizeof dst.lights);
    return 1;
}

int ApplyScreenView(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    int err = 0;
    float orient[16], mapping[16];
    // View 0 looks straight at the unit square and stretches it over the display's own size, so
    // screen annotations use 0 to 1 in both directions whatever the plots' view is.
    PEvalViewOrientationMatrix3(0, 0, 0, 0, 0, 1, 0, 1, 0, &err, orient);
    float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    GetDisplaySize(slot, &x0, &x1, &y0, &y1);
    const float window[4] = {0, 1, 0, 1};
    const float vp[6] = {x0, x1, y0, y1, 0, 1};
    PEvalViewMappingMatrix3(window, vp, 0, 0.5, 0.5, 2, 1, 0, 1, &err, mapping);
    if (err)
        return -1;
    store_rep(slot, 0, orient, mapping, nullptr, vp);
    return 0;
}

int ApplyView(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    // The plots' views follow the rank, then view 0 is refreshed in any case. The parameters must
    // already be reset: this only turns state into matrices. The result is -1 without a
    // workstation even though the representations were recorded.
    int r = rank_of(slot), result = 0;
    if (r == 1 || r == 2)
        result = apply_2d(slot);
    else if (r == 3)
        result = apply_3d(slot);
    ApplyScreenView(slot);
    return DisplayHasWorkstation(slot) ? result : -1;
}

const ViewRep *GetAppliedViewRep(int slot, int index)
{
    // Null means that nothing has been applied at this index since the slot was initialised. The
    // pointer stays valid, but its contents change with the next apply, so copy them to keep them.
    if (!ValidDisplayId(slot) || index < 0 || index > 3 || !applied[slot][index].set)
        return nullptr;
    return &applied[slot][index];
}

// ------------------------------------------------------------ getters

int GetViewIndex(int slot, int *index)
{
    if (!ValidDisplayId(slot))
        return 0;
    *index = view(slot).viewindex1;
    return 1;
}
int GetViewIndex2(int slot, int *index)
{
    if (!ValidDisplayId(slot))
        return 0;
    *index = view(slot).viewindex2;
    return 1;
}
int GetViewIndex3(int slot, int *index)
{
    if (!ValidDisplayId(slot))
        return 0;
    *index = view(slot).viewindex3;
    return 1;
}
int GetView2dWindow(int slot, float *xmin, float *xmax, float *ymin, float *ymax)
{
    if (!ValidDisplayId(slot))
        return 0;
    const ViewState &v = view(slot);
    *xmin = v.window[0], *xmax = v.window[1], *ymin = v.window[2], *ymax = v.window[3];
    return 1;
}
int GetWorldOrigin2d(int slot, double origin[2])
{
    // The outputs are zeroed before the checks, so a caller may ignore the result and use the
    // origin: no origin then simply means no shift.
    origin[0] = origin[1] = 0;
    if (!ValidDisplayId(slot) || !view(slot).origin_set)
        return 0;
    origin[0] = view(slot).origin[0];
    origin[1] = view(slot).origin[1];
    return 1;
}

int GetDisplayOrigin(int slot, double origin[3])
{
    origin[0] = origin[1] = origin[2] = 0;
    if (!ValidDisplayId(slot) || !view(slot).origin_set)
        return 0;
    for (int a = 0; a < 3; ++a)
        origin[a] = view(slot).origin[a];
    return 1;
}

namespace {
// Plots to shift anew once no structure is open (a plot being drawn chose
// the origin).
bool reshift_due[MAX_DISPLAYS];
}  // namespace

// Picks the point the window's coordinates are counted from, so that floats near it keep their
// precision. It is taken from the first plot that is suitable and has its origin from the data;
// otherwise it is 0. A change shifts the extents here and has the plots' shifts renewed by
// ReshiftPlots.
void ChooseDisplayOrigin(int slot, bool three)
{
    if (!ValidDisplayId(slot))
        return;
    // Catches up on a reshift postponed by an earlier call. The flag is cleared before the call,
    // so that a nested visit does not repeat it.
    if (reshift_due[slot] && ruv_struct_state != RUV_STOP) {
        reshift_due[slot] = false;
        ReshiftPlots(slot);
    }
    ViewState &v = view(slot);
    // Once extents have been gathered the origin is held, or each new plot could move the window's
    // coordinates. Only a change between flat and 3-D reopens the choice.
    if (v.extents_valid && (v.origin_three != 0) == three)
        return;
    double now[3] = {0, 0, 0};
    int set = 0;
    const PlotNode *p = GetPlotList(slot);
    // A 3-D window is placed by its 3-D plots: the origin of a far slice
    // is in the slice's own axes.
    while (p && (p->origin_kind == PLOT_ORIGIN_WINDOW || (three && plot_dimension(p) != 3)))
        p = p->next;
    if (p && p->origin_kind == PLOT_ORIGIN_DATA) {
        for (int a = 0; a < 3; ++a)
            now[a] = p->data_origin[a];
        set = 1;
    }
    v.origin_three = three;
    // The same point again means no shift is needed, but whether it was really chosen may have
    // changed: an origin of 0 0 0 can be a data origin or none.
    if (now[0] == v.origin[0] && now[1] == v.origin[1] && now[2] == v.origin[2]) {
        v.origin_set = set;
        return;
    }
    // The extents gathered so far are the same world seen from the new
    // origin.
    for (int a = 0; a < 3 && v.extents_valid; ++a)
        for (int k = 2 * a; k < 2 * a + 2; ++k)
            v.extents[k] = static_cast<float>(v.extents[k] + (v.origin[a] - now[a]));
    for (int a = 0; a < 3; ++a)
        v.origin[a] = now[a];
    v.origin_set = set;
    // The attribute blocks are written into the frame's plots structure:
    // not while the plot being drawn holds its own open.
    if (ruv_struct_state == RUV_STOP)
        reshift_due[slot] = true;
    else
        ReshiftPlots(slot);
}

void GetPlotShift(int slot, const PlotNode *node, double shift[3])
{
    shift[0] = shift[1] = shift[2] = 0;
    if (!ValidDisplayId(slot) || !node)
        return;
    // A plot coordinate plus this shift is a window coordinate. A plot counted from 1000 in a
    // window counted from 990 shifts by 10: its point 2 is 12 in the window, and 1002 in the world
    // either way.
    for (int a = 0; a < 3; ++a)
        shift[a] = node->origin[a] - view(slot).origin[a];
}

int GetWindowAxesOrigin(int slot, double origin[2])
{
    // The origin is stored in the data's axes; under flipxy the window's horizontal axis shows
    // data y, so the two are exchanged for callers that work with window or axis limits.
    const int set = GetWorldOrigin2d(slot, origin);
    if (ValidDisplayId(slot) && view(slot).flipxy)
        std::swap(origin[0], origin[1]);
    return set;
}

int GetView2dViewport(int slot, float *xmin, float *xmax, float *ymin, float *ymax)
{
    if (!ValidDisplayId(slot))
        return 0;
    const ViewState &v = view(slot);
    *xmin = v.viewport[0], *xmax = v.viewport[1], *ymin = v.viewport[2], *ymax = v.viewport[3];
    return 1;
}
// Returns the viewport asked for, not the one in use (GetView2dViewport). Mind the result: 0 is
// success and -1 failure here and in SetSlotViewport, while the getters above return 1 and 0.
int GetSlotViewport(int slot, float *xmin, float *xmax, float *ymin, float *ymax)
{
    if (!ValidDisplayId(slot))
        return -1;
    init_viewports();
    *xmin = slot_viewport[0][slot], *xmax = slot_viewport[1][slot];
    *ymin = slot_viewport[2][slot], *ymax = slot_viewport[3][slot];
    return 0;
}
int SetSlotViewport(int slot, float xmin, float xmax, float ymin, float ymax)
{
    // The negated form also refuses NaN. That min lies below max is not tested here but in
    // viewport. Nothing is redrawn; the value takes effect at the next flat reset.
    if (!ValidDisplayId(slot) || !(xmin >= 0 && xmax <= 1 && ymin >= 0 && ymax <= 1))
        return -1;
    init_viewports();
    slot_viewport[0][slot] = xmin, slot_viewport[1][slot] = xmax;
    slot_viewport[2][slot] = ymin, slot_viewport[3][slot] = ymax;
    return 0;
}
void GetDefaultViewport(float *xmin, float *xmax, float *ymin, float *ymax)
{
    *xmin = FULL_VIEWPORT[0], *xmax = FULL_VIEWPORT[1], *ymin = FULL_VIEWPORT[2], *ymax = FULL_VIEWPORT[3];
}
int GetViewFullFrame(int slot) { return ValidDisplayId(slot) ? view(slot).fullframe : 0; }
int GetViewTriad(int slot) { return ValidDisplayId(slot) ? view(slot).triad : -1; }
int GetViewNavigate(int slot) { return ValidDisplayId(slot) ? view(slot).navigate : -1; }
int GetViewPerspective(int slot) { return ValidDisplayId(slot) ? view(slot).perspective : -1; }
float GetViewDscale(int slot) { return ValidDisplayId(slot) ? view(slot).dscale : -1; }
int GetViewFlipXY(int slot) { return ValidDisplayId(slot) ? view(slot).flipxy : -1; }
float GetDepthCueStart() { return depth_cue[0]; }
float GetDepthCueEnd() { return depth_cue[1]; }
float GetDepthCueFade() { return depth_cue[2]; }
void SetDepthCueStart(float v) { depth_cue[0] = v; }
void SetDepthCueEnd(float v) { depth_cue[1] = v; }
void SetDepthCueFade(float v) { depth_cue[2] = v; }

// ------------------------------------------------------------ extents

void ResetDataExtents(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    ViewState &v = view(slot);
    const float unit[6] = {0, 1, 0, 1, 0, 1};
    // The unit box stands in until plots arrive, so that the resets have a window with area.
    // Clearing extents_valid makes the next UpdateWindowExtents start from its first plot and also
    // reopens the choice of origin.
    std::memcpy(v.extents, unit, sizeof unit);
    v.extents_valid = 0;
}

// Gathers the extents afresh from the plots now in the list, so they can shrink, whereas
// UpdateWindowExtents only widens valid ones. The origin is chosen first because shown_extents
// measures from it.
int ComputeDataExtents(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    PlotNode *list = GetPlotList(slot);
    if (!list) {
        v.extents_valid = 0;
        return 0;
    }
    // The window keeps its display origin (its plots were drawn from it),
    // but for 3-D plots.
    if (rank_of(slot) == 3 || shows_3d(list))
        ChooseDisplayOrigin(slot, true);
    float e[6];
    shown_extents(slot, list, e);
    std::memcpy(v.extents, e, sizeof v.extents);
    bool has_z = plot_dimension(list) == 3;
    if (!has_z)
        v.extents[4] = v.extents[5] = 0;
    for (PlotNode *p = list->next; p; p = p->next) {
        int d = plot_dimension(p);
        if (d < 1 || d > 3)
            continue;
        shown_extents(slot, p, e);
        widen(v.extents, e, 2, false);
        // The first plot with heights supplies the z range outright; merging it with the 0 to 0 of
        // flat plots would drag the range to zero. After an image, a surface with heights 5 to 9
        // gives z 5 to 9, not 0 to 9.
        if (d == 3) {
            if (!has_z)
                v.extents[4] = e[4], v.extents[5] = e[5];
            else
                widen(v.extents, e, 3, false);
            has_z = true;
        }
    }
    return 1;
}

// Brings a window in line with its plot list: extents, rank, event mode, view and z-buffer mode.
// Without valid extents the first counted plot starts them, otherwise they are widened.
int UpdateWindowExtents(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    // Worked out anew from the list before the reset below, since reset_3d_camera picks the
    // surface camera by this flag.
    v.surface_view = 0;
    int largest = 0;
    ChooseDisplayOrigin(slot, rank_of(slot) == 3 || shows_3d(GetPlotList(slot)));
    bool first = !v.extents_valid;
    for (PlotNode *p = GetPlotList(slot); p; p = p->next) {
        int d = plot_dimension(p);
        if (p->type == PLOT_SURF)
            v.surface_view = 1;
        if (d < 1 || d > 3)
            continue;
        if (first && d < 3)
            v.extents[4] = v.extents[5] = 0;
        float e[6];
        shown_extents(slot, p, e);
        widen(v.extents, e, d, first);
        first = false;
        largest = d > largest ? d : largest;
    }
    v.extents_valid = 1;
    // A window that is already 3-D stays so even if only flat plots remain in the list. Otherwise
    // the largest dimension decides: 1 gives a curve window, and 2 or an empty list gives rank 2.
    if (largest == 3 || rank_of(slot) == 3) {
        // The rank is set first because the event mode, ApplyView and the viewport commands choose
        // their branch by it.
        SetDisplayRank(slot, 3);
        UpdateWindowEventMode(slot);
        ResetView3d(slot);
        write_state(slot, 1);
    } else {
        SetDisplayRank(slot, largest == 1 ? 1 : 2);
        if (largest == 1)
            ResetViewCurve(slot);
        else
            ResetView2d(slot);
        UpdateWindowEventMode(slot);
        write_state(slot, 0);
    }
    return 0;
}

// ------------------------------------------------------------ resets

int ResetViewCurve(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    autoscale_check(slot, v.domain_mode, v.range_mode);
    // Offsets into the extents of the data axis shown across and of the one shown upwards: 0 is x,
    // 2 is y, exchanged under flipxy.
    int xa = v.flipxy ? 2 : 0, ya = v.flipxy ? 0 : 2;
    // Has to run before the limits are read, or limits set from an earlier origin would show
    // another part of the world. Domain and range are then chosen separately, so one may be fixed
    // while the other follows the extents.
    follow_curve_origin(slot, v);
    float window[4];
    window[0] = v.domain_mode ? v.domain[0] : v.extents[xa];
    window[1] = v.domain_mode ? v.domain[1] : v.extents[xa + 1];
    window[2] = v.range_mode ? v.range[0] : v.extents[ya];
    window[3] = v.range_mode ? v.range[1] : v.extents[ya + 1];
    set_flat_mapping(slot, window);
    return ApplyView(slot);
}

int ResetView2d(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    autoscale_check(slot, v.window2d_mode, v.window2d_mode);
    int xa = v.flipxy ? 2 : 0, ya = v.flipxy ? 0 : 2;
    float window[4];
    if (v.window2d_mode) {
        follow_origin(slot, v);
        std::memcpy(window, v.window2d, sizeof window);
    } else {
        window[0] = v.extents[xa], window[1] = v.extents[xa + 1];
        window[2] = v.extents[ya], window[3] = v.extents[ya + 1];
    }
    set_flat_mapping(slot, window);
    // Runs after set_flat_mapping, which put the full slot viewport into v.viewport. The clip has
    // to follow the narrowed viewport, or the plots could be drawn beyond the frame. Curve windows
    // skip this step, as their two axes need not share a unit.
    if (fit_aspect(v, window, v.viewport))
        std::memcpy(v.clip, v.viewport, sizeof v.clip);
    return ApplyView(slot);
}

namespace {

// The camera of a 3-D view, from its box (the data's extents or the set
// 3-D window), its angles, zoom, pan and perspective; the rotation and
// mapping matrices stay.  Warnings about a clamped dscale only with `warn`.
void reset_3d_camera(ViewState &v, bool warn)
{
    const float *box = v.window3d_mode ? v.window3d : v.extents;
    float c[3] = {(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    double dx = box[1] - box[0], dy = box[3] - box[2], dz = box[5] - box[4];
    // D is the diagonal of the box and S twice that. All distances below are multiples of S, so
    // the view does not depend on the data's units. For the unit box D is about 1.732 and S about
    // 3.464.
    double D = std::sqrt(dx * dx + dy * dy + dz * dz);
    double S = 2 * D;
    int err = 0;
    float ry[16], rx[16], R[16];
    PRotateY(-v.longitude * DEG_TO_RAD, &err, ry);
    PRotateX(v.latitude * DEG_TO_RAD, &err, rx);
    // The latitude turn is applied first, then the longitude turn. Normal and up vector go through
    // the same R and so stay at right angles.
    PComposeMatrix3(ry, rx, &err, R);
    if (v.surface_view) {
        PTransformPoint3(SURFACE_EYE[0], SURFACE_EYE[1], SURFACE_EYE[2], R, &err, &v.vpn[0], &v.vpn[1],
                         &v.vpn[2]);
        PTransformPoint3(0, 0, 1, R, &err, &v.vup[0], &v.vup[1], &v.vup[2]);
    } else {
        PTransformPoint3(0, 0, 1, R, &err, &v.vpn[0], &v.vpn[1], &v.vpn[2]);
        PTransformPoint3(0, 1, 0, R, &err, &v.vup[0], &v.vup[1], &v.vup[2]);
    }
    // Looking at the middle of the box is what makes later turns revolve about the data's centre.
    set3(v.vrp, c[0], c[1], c[2]);
    double distance = S;
    if (v.perspective) {
        // The default dscale of 2 puts the eye at 0.7 S. The front plane lies at 0.5 S and has to
        // stay in front of the eye, so anything nearer is moved out to 0.6 S: a dscale of 1.4
        // gives 0.49 S and is clamped, while 1.5 gives 0.525 S and stands.
        double P = S * v.dscale * 0.35;
        // Written so that a dscale that is not a number counts as too small.
        if (!(P >= 0.5 * S)) {
            if (warn)
                WarningMsg("The specified dscale is too small and might cause unpredictable viewing results.  "
                           "Korvex will instead use as small a value as possible.");
            P = 0.6 * S;
            v.dscale = DSCALE_MIN;
        } else if (P > 1000 * S) {
            if (warn)
                WarningMsg("The specified dscale is too large and might cause unpredictable floating point "
                           "inaccuracies.  If you wish to use a larger value, the same effect can be "
                           "accomplished by turning perpective off.  Otherwise, Korvex will use as large a "
                           "value as possible.");
            P = 995 * S;
            v.dscale = DSCALE_MAX;
        }
        distance = P;
    }
    v.projection = v.perspective;
    // Eye and window are shifted together, so panning slides the picture without skewing it. The
    // sign is reversed because moving the window left moves the picture right: with zoom 1 and no
    // surface, a panx of 0.25 shifts by S/4, half the window's width.
    float px = static_cast<float>(-v.panx * S), py = static_cast<float>(-v.pany * S);
    set3(v.prp, px, py, static_cast<float>(distance));
    v.view_plane = static_cast<float>(S / 2);
    // The planes lie a full diagonal either side of the centre, while the box reaches only half a
    // diagonal, so it is not cut at any angle.
    v.back_plane = static_cast<float>(-S / 2);
    v.front_plane = static_cast<float>(S / 2);
    v.eye_offset = static_cast<float>(S / 100);
    // A zoom of 0 would give an infinite window; it is refused where it is
    // set, and treated as 1 here.
    double zoom = v.zoom > 0 ? v.zoom : 1.0;
    // At zoom 1 the half width is S/4, so the window is as wide as the box's diagonal and the box
    // fits however it is turned. Zoom 2 halves it.
    float h = static_cast<float>((S / 2) / (2 * zoom));
    if (v.surface_view)
        h *= SURFACE_FRAME;
    v.window[0] = px - h, v.window[1] = px + h, v.window[2] = py - h, v.window[3] = py + h;
    const float unit[6] = {0, 1, 0, 1, 0, 1};
    // A 3-D view uses the whole display; the slot's requested viewport is ignored but kept for
    // when the window turns flat again.
    std::memcpy(v.viewport, unit, sizeof unit);
    std::memcpy(v.clip, unit, sizeof unit);
    v.clip_flags[0] = v.clip_flags[1] = v.clip_flags[2] = 1;
}

// Whether a 3-D view state, its camera reset as ResetView3d would, leaves
// the plots' pictures mapping back to the world.
bool invertible_once_reset(ViewState v)
{
    // The state is taken by value, so the trial camera and a clamped dscale stay in the copy.
    // Warnings are off, since the real reset will give them if the change is accepted.
    reset_3d_camera(v, false);
    return views_3d_invertible(v);
}

// A change refused because the view would no longer map back to the world.
void refuse_singular(const char *op, const std::string &what) { RefuseSingularView(op, what.c_str()); }

std::string format_text(const char *format, double a, double b = 0, double c = 0)
{
    // Longer text is cut at 159 characters. Every argument is passed as a double, so the format
    // may hold up to three floating conversions and no others.
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

}  // namespace

int ResetView3d(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    autoscale_check(slot, v.window3d_mode, v.window3d_mode);
    reset_3d_camera(v, true);
    return ApplyView(slot);
}

int ResetView(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    // With no plots the rank says little, so the blocks of all kinds are reset and the window is
    // shown flat over the unit box.
    if (!DisplayHasPlots(slot)) {
        reset_curve_block(v);
        reset_2d_block(v);
        reset_3d_block(v);
        ResetDataExtents(slot);
        return ResetView2d(slot);
    }
    switch (rank_of(slot)) {
    // The block is reset before the extents are recomputed and the view is rebuilt last, because
    // the reset reads both the modes and the extents.
    case 1: reset_curve_block(v); ComputeDataExtents(slot); return ResetViewCurve(slot);
    case 3:
        reset_3d_block(v);
        ComputeDataExtents(slot);
        // The offset is shared, so this also changes what other 3-D windows use when their views
        // are next built.
        view_index_offset = DEFAULT_OFFSET;
        return ResetView3d(slot);
    default: reset_2d_block(v); ComputeDataExtents(slot); return ResetView2d(slot);
    }
}

int ResetWindowPort(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    // Gives up only the chosen limits and lets the window follow the extents again; angles, zoom,
    // pan and the two matrices stay, unlike in ResetView.
    switch (rank_of(slot)) {
    case 1: v.domain_mode = v.range_mode = 0; return ResetViewCurve(slot);
    case 3: v.window3d_mode = 0; return ResetView3d(slot);
    default: v.window2d_mode = 0; return ResetView2d(slot);
    }
}

int ResetViewport(int slot)
{
    if (!ValidDisplayId(slot))
        return 0;
    // Stored directly as well, because viewport returns before storing when the window is 3-D; the
    // default is then ready for a flat view.
    SetSlotViewport(slot, DEFAULT_VIEWPORT[0], DEFAULT_VIEWPORT[1], DEFAULT_VIEWPORT[2], DEFAULT_VIEWPORT[3]);
    return viewport(slot, DEFAULT_VIEWPORT[0], DEFAULT_VIEWPORT[1], DEFAULT_VIEWPORT[2], DEFAULT_VIEWPORT[3]);
}

// Changes the mode only; the picture follows at the next reset of the curve view.
int ResetViewDomain(int slot)
{
    if (ValidDisplayId(slot))
        view(slot).domain_mode = 0;
    return 0;
}

int ResetViewRange(int slot)
{
    if (ValidDisplayId(slot))
        view(slot).range_mode = 0;
    return 0;
}

// ------------------------------------------------------------ setters

int CheckFloatLimits(const char *op, const double *limits, int pairs)
{
    for (int k = 0; k < 2 * pairs; ++k)
        if (!(std::fabs(limits[k]) <= FLT_MAX)) {
            ErrorMsgf("(%s) -- The limit %.10g is beyond what a float holds (%g at most); nothing done.", op,
                      limits[k], static_cast<double>(FLT_MAX));
            return -1;
        }
    for (int k = 0; k < pairs; ++k) {
        const double lo = limits[2 * k], hi = limits[2 * k + 1];
        // Two different doubles can round to one float: 100000000 and 100000001 both become
        // 100000000, since floats are 8 apart there. Pairs that are not ascending are passed over
        // here and left to the caller.
        if (lo < hi && static_cast<float>(lo) >= static_cast<float>(hi)) {
            ErrorMsgf("(%s) -- The limits %.10g and %.10g are the same float (%g), which leaves nothing between them; "
                      "nothing done.",
                      op, lo, hi, static_cast<double>(static_cast<float>(hi)));
            return -1;
        }
    }
    return 0;
}

namespace {
// The curve window's x (domain, axis 0) or y (range, axis 1) limits, in
// world coordinates, and their mode.  The window keeps them from its
// origin.
int set_curve_limits(const char *op, int slot, int mode, double min, double max, int axis, int ViewState::*mode_field,
                     float (ViewState::*limits)[2])
{
    if (!ValidDisplayId(slot))
        return 0;
    double o[2];
    GetWindowAxesOrigin(slot, o);
    // The float check is made on the limits counted from the window's origin, as they will be
    // stored. That is why 1000000000 to 1000000001 is accepted in a window whose origin is
    // 1000000000: it is stored as 0 to 1.
    const double both[2] = {min - o[axis], max - o[axis]};
    if (CheckFloatLimits(op, both, 1) != 0)
        return 0;
    if (min >= max) {
        ErrorMsgf("(%s) -- min >= max; nothing done.", op);
        return 0;
    }
    ViewState &v = view(slot);
    // The other limits keep their world coordinates.
    follow_curve_origin(slot, v);
    // Written only after follow_curve_origin has brought limits_origin up to date, because one
    // origin per axis describes the stored numbers; writing first would shift the new limits too.
    // The view is not reset here, so callers do that.
    v.*mode_field = mode;
    (v.*limits)[0] = static_cast<float>(both[0]);
    (v.*limits)[1] = static_cast<float>(both[1]);
    return 1;
}
}  // namespace

int domain(int slot, int mode, double min, double max)
{
    return set_curve_limits("domain", slot, mode, min, max, 0, &ViewState::domain_mode, &ViewState::domain);
}

int range(int slot, int mode, double min, double max)
{
    return set_curve_limits("range", slot, mode, min, max, 1, &ViewState::range_mode, &ViewState::range);
}

// Takes limits in the window's own coordinates, not the world's, and records the present origin
// with them so that a later change of origin can be followed. In a 3-D window nothing is stored,
// yet the result is 1.
int SetViewWindow2d(int slot, int mode, float xmin, float xmax, float ymin, float ymax)
{
    if (!ValidDisplayId(slot))
        return 0;
    if (xmin >= xmax) {
        ErrorMsg("(domain) -- min >= max; nothing done.");
        return 0;
    }
    if (ymin >= ymax) {
        ErrorMsg("(range) -- min >= max; nothing done.");
        return 0;
    }
    ViewState &v = view(slot);
    switch (rank_of(slot)) {
    case 1:
        v.domain_mode = v.range_mode = mode;
        v.domain[0] = xmin, v.domain[1] = xmax, v.range[0] = ymin, v.range[1] = ymax;
        GetWindowAxesOrigin(slot, v.limits_origin);
        ResetViewCurve(slot);
        break;
    case 2:
        v.window2d_mode = mode;
        v.window2d[0] = xmin, v.window2d[1] = xmax, v.window2d[2] = ymin, v.window2d[3] = ymax;
        GetWorldOrigin2d(slot, v.window2d_origin);
        ResetView2d(slot);
        break;
    default: break;
    }
    return 1;
}

int SetViewWindow3d(int slot, int mode, const float b[6])
{
    if (!ValidDisplayId(slot))
        return 0;
    if (b[0] >= b[1]) {
        ErrorMsg("(domain) -- min >= max; nothing done.");
        return 0;
    }
    if (b[2] >= b[3] || b[4] >= b[5]) {
        ErrorMsg("(range) -- min >= max; nothing done.");
        return 0;
    }
    ViewState &v = view(slot);
    // The limits are tried on a copy with a freshly reset camera. Only if the plots' views can
    // still be inverted are they stored, so a refusal leaves the window as it was.
    ViewState next = v;
    next.window3d_mode = mode;
    std::memcpy(next.window3d, b, sizeof next.window3d);
    if (!invertible_once_reset(next)) {
        refuse_singular("wp3", "these limits");
        return 0;
    }
    v.window3d_mode = mode;
    std::memcpy(v.window3d, b, sizeof v.window3d);
    ResetView3d(slot);
    return 1;
}

int viewport(int slot, float xmin, float xmax, float ymin, float ymax)
{
    if (!ValidDisplayId(slot))
        return 0;
    if (xmax <= xmin || ymax <= ymin) {
        ErrorMsg("(viewport) -- min >= max; nothing done.");
        return 0;
    }
    int r = rank_of(slot);
    // 3-D windows fill the display, so the request is accepted but neither stored nor checked
    // against 0 to 1.
    if (r == 3)
        return 1;
    if (SetSlotViewport(slot, xmin, xmax, ymin, ymax) != 0) {
        ErrorMsg("(viewport) -- invalid viewport.");
        return 0;
    }
    if (r == 1)
        ResetViewCurve(slot);
    else
        ResetView2d(slot);
    return 1;
}

int SetViewFullFrame(int slot, int flag)
{
    if (!ValidDisplayId(slot))
        return 0;
    view(slot).fullframe = flag;
    if (rank_of(slot) == 1)
        ResetViewCurve(slot);
    else if (rank_of(slot) == 2)
        ResetView2d(slot);
    // Runs after this window's own reset, so that the windows locked to it receive the finished
    // view.
    PropagateLockedView(slot);
    return 1;
}

int SetViewFlipXY(int slot, int flag)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    if (flag != v.flipxy) {
        // User limits (mode 1) change sides with the axes: a window of 0 to 10 by 5 to 6 becomes 5
        // to 6 by 0 to 10 and shows the same data. Automatic limits need no swap, since the resets
        // pick the extents by flipxy.
        if (v.window2d_mode == 1) {
            std::swap(v.window2d[0], v.window2d[2]);
            std::swap(v.window2d[1], v.window2d[3]);
        }
        if (v.domain_mode == 1 || v.range_mode == 1) {
            std::swap(v.domain[0], v.range[0]);
            std::swap(v.domain[1], v.range[1]);
            std::swap(v.domain_mode, v.range_mode);
            // limits_origin is kept in the window's axes, so it has to move with the limits;
            // otherwise follow_curve_origin would shift them by the other axis's origin.
            std::swap(v.limits_origin[0], v.limits_origin[1]);
        }
        v.flipxy = flag;
    }
    if (rank_of(slot) == 1)
        ResetViewCurve(slot);
    else if (rank_of(slot) == 2)
        ResetView2d(slot);
    PropagateLockedView(slot);
    return 1;
}

int SetViewTriad(int slot, int value)
{
    if (!ValidDisplayId(slot))
        return 0;
    view(slot).triad = value;
    return 1;
}

int SetViewNavigate(int slot, int value)
{
    if (!ValidDisplayId(slot))
        return 0;
    view(slot).navigate = value;
    return 1;
}

// Only stores the values. They take effect, and a dscale out of range is clamped, at the next
// reset of the 3-D camera.
int SetViewPerspective(int slot, int flag, float dscale)
{
    if (!ValidDisplayId(slot))
        return 0;
    view(slot).perspective = flag;
    view(slot).dscale = dscale;
    return 1;
}

int SetViewStereo(int slot, int flag)
{
    if (!ValidDisplayId(slot))
        return 0;
    if (view(slot).stereo != flag) {
        view(slot).stereo = flag;
        // No camera reset is needed: eye_offset is computed whether stereo is on or not, so
        // rebuilding the matrices is enough.
        ApplyView(slot);
        UpdateDisplay(slot);
    }
    return 1;
}

namespace {
// Sets 3-D parameters anew (the turns and zooms made since are dropped),
// unless the view they give, once reset, would no longer map back to the
// world: then the view stays as it was and `op` says why.
template <typename Set> int set_3d_params(int slot, Set set, const char *op, const std::string &what)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    ViewState next = v;
    set(next);
    // Cleared before the test, so the test judges the very state that will be kept.
    identity(next.mapping_matrix);
    identity(next.rotation_matrix);
    if (!invertible_once_reset(next)) {
        refuse_singular(op, what);
        return 0;
    }
    v = next;
    // In a flat window the parameters are stored but not shown; they wait until the window becomes
    // 3-D.
    if (rank_of(slot) == 3) {
        ResetView3d(slot);
        PropagateLockedView(slot);
    }
    return 1;
}

// Takes a new rotation (which 0) or mapping (1) matrix into the view,
// unless the view would then no longer map back to the world: then the
// view stays as it was, `op` says why, and false is returned.
bool take_matrix(ViewState &v, int which, const float m[16], const char *op, const std::string &what)
{
    // Tested without a camera reset, because the matrices are laid over the camera as it stands.
    // The caller applies and propagates the view after true is returned.
    ViewState next = v;
    std::memcpy(which == 0 ? next.rotation_matrix : next.mapping_matrix, m, sizeof next.rotation_matrix);
    if (!views_3d_invertible(next)) {
        refuse_singular(op, what);
        return false;
    }
    std::memcpy(which == 0 ? v.rotation_matrix : v.mapping_matrix, m, sizeof v.rotation_matrix);
    return true;
}

int set_angle(int slot, float ViewState::*field, float degrees, const char *op)
{
    return set_3d_params(
        slot, [&](ViewState &v) { v.*field = degrees; }, op, format_text("an angle of %g degrees", degrees));
}
}  // namespace

int SetViewLongitude(int slot, float degrees) { return set_angle(slot, &ViewState::longitude, degrees, "longitude"); }
int SetViewLatitude(int slot, float degrees) { return set_angle(slot, &ViewState::latitude, degrees, "latitude"); }

int SetViewZoomFactor3d(int slot, float zoom)
{
    // The negation refuses NaN as well as zero and negative factors.
    if (!(zoom > 0)) {
        ErrorMsg("(zoomf3) -- the zoom factor must be greater than 0; nothing done.");
        return 0;
    }
    return set_3d_params(
        slot, [&](ViewState &v) { v.zoom = zoom; }, "zoomf3", format_text("a zoom factor of %g", zoom));
}

int SetViewPan(int slot, float fx, float fy)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    int r = rank_of(slot);
    if (r == 2) {
        float w = v.extents[1] - v.extents[0], h = v.extents[3] - v.extents[2];
        SetViewWindow2d(slot, 1, v.extents[0] - fx * w, v.extents[1] - fx * w, v.extents[2] - fy * h,
                        v.extents[3] - fy * h);
        ApplyView(slot);
    } else if (r == 3) {
        return set_3d_params(
            slot, [&](ViewState &n) { n.panx = fx, n.pany = fy; }, "panf", format_text("panning to %g %g", fx, fy));
    } else {
        return 0;
    }
    PropagateLockedView(slot);
    return 1;
}

int PanView(int slot, float fx, float fy)
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    int r = rank_of(slot);
    if (r == 2) {
        // Starts from the window now shown, so calls add up, whereas SetViewPan starts from the
        // extents. With a window of 0 to 10 and fx 0.1, the first call gives -1 to 9 and the
        // second -2 to 8.
        float w = v.window[1] - v.window[0], h = v.window[3] - v.window[2];
        SetViewWindow2d(slot, 1, v.window[0] - fx * w, v.window[1] - fx * w, v.window[2] - fy * h,
                        v.window[3] - fy * h);
    } else if (r == 3) {
        int err = 0;
        float t[16], m[16];
        PTranslate3(fx, fy, 0, &err, t);
        // The translation comes after the mapping so far, in viewport units: fx 0.1 moves the
        // picture a tenth of the display whatever the zoom.
        PComposeMatrix3(t, v.mapping_matrix, &err, m);
        if (err || !take_matrix(v, 1, m, "pan", format_text("panning by %g %g", fx, fy)))
            return 0;
    } else {
        return 1;
    }
    ApplyView(slot);
    PropagateLockedView(slot);
    return 1;
}

int ZoomView3d(int slot, float f)
{
    if (!ValidDisplayId(slot))
        return 0;
    if (!(f > 0)) {
        ErrorMsg("(zoom3) -- the zoom factor must be greater than 0; nothing done.");
        return 0;
    }
    ViewState &v = view(slot);
    int err = 0, e2 = 0, e3 = 0;
    float a[16], s[16], b[16], m[16];
    PTranslate3(0.5, 0.5, 0, &err, a);
    PScale3(f, f, 1, &e2, s);
    PTranslate3(-0.5, -0.5, 0, &e3, b);
    if (err || e2 || e3)
        return 0;
    // Read from the right: move the viewport's middle to 0, scale, move it back, all after the
    // existing mapping. x becomes f * (x - 0.5) + 0.5, so with f = 2 the point 0.75 goes to 1 and
    // 0.5 stays. Depth keeps its scale of 1.
    PComposeMatrix3(a, s, &err, m);
    PComposeMatrix3(m, b, &err, m);
    PComposeMatrix3(m, v.mapping_matrix, &err, m);
    if (err)
        return 0;
    // Zooms multiply: far enough in or out, the view no longer maps back
    // to the world (pictures, labels and picks need it), and then the zoom
    // is refused.
    if (!take_matrix(v, 1, m, "zoom3", format_text("zooming by %g", f)))
        return 0;
    ApplyView(slot);
    PropagateLockedView(slot);
    return 1;
}

int RotateView(int slot, double degrees, char axis)
{
    if (!ValidDisplayId(slot) || (axis != 'x' && axis != 'y' && axis != 'z'))
        return 0;
    ViewState &v = view(slot);
    // Without a set centre the turn is about 0 0 0, which after the orientation step is the view
    // reference point, the middle of the box.
    float c[3] = {0, 0, 0};
    if (v.center_set == 1)
        std::memcpy(c, v.center, sizeof c);
    double A = -degrees * DEG_TO_RAD;
    int err = 0, e1 = 0, e2 = 0;
    float to[16], rot[16], back[16], T[16];
    PTranslate3(c[0], c[1], c[2], &e1, to);
    if (axis == 'x')
        PRotateX(A, &err, rot);
    else if (axis == 'y')
        PRotateY(A, &err, rot);
    else
        PRotateZ(A, &err, rot);
    PTranslate3(-c[0], -c[1], -c[2], &e2, back);
    if (err || e1 || e2)
        return 0;
    // Moves the centre to 0, turns, moves it back, and does so after the rotation made so far.
    // Successive turns are therefore about the viewer's axes and not about axes already turned.
    PComposeMatrix3(to, rot, &err, T);
    PComposeMatrix3(T, back, &err, T);
    PComposeMatrix3(T, v.rotation_matrix, &err, T);
    const char op[] = {'r', 'o', 't', axis, '\0'};
    if (err || !take_matrix(v, 0, T, op, format_text("rotating by %g degrees", degrees)))
        return 0;
    ApplyView(slot);
    PropagateLockedView(slot);
    return 1;
}

int SetViewMatrix(int slot, const float m[16], int which)
{
    if (!ValidDisplayId(slot) || (which != 0 && which != 1))
        return 0;
    ViewState &v = view(slot);
    int err = 0;
    float r[16];
    // The given matrix is applied on top of the present one and does not replace it; passing the
    // identity leaves the view unchanged.
    PComposeMatrix3(m, which == 0 ? v.rotation_matrix : v.mapping_matrix, &err, r);
    if (err || !take_matrix(v, which, r, which == 0 ? "rotation" : "mapping", "this matrix"))
        return 0;
    ApplyView(slot);
    PropagateLockedView(slot);
    return 1;
}

int SetViewCenter3d(int slot, int flag, const float p[3])
{
    if (!ValidDisplayId(slot))
        return 0;
    ViewState &v = view(slot);
    if (flag == 1) {
        // p is counted from the view reference point and carried as a row vector through the
        // rotation made so far, entries 12 to 14 adding the translation. With no turn yet, p = vrp
        // gives the centre 0 0 0.
        const float *m = v.rotation_matrix;
        float d[3] = {p[0] - v.vrp[0], p[1] - v.vrp[1], p[2] - v.vrp[2]}, c[3];
        for (int j = 0; j < 3; ++j)
            c[j] = d[0] * m[j] + d[1] * m[4 + j] + d[2] * m[8 + j] + m[12 + j];
        // Every later turn goes through the centre.
        if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) {
            refuse_singular("center3", format_text("a center of rotation at %g %g %g", p[0], p[1], p[2]));
            return 0;
        }
        std::memcpy(v.center, c, sizeof c);
    }
    // With a flag other than 1 the stored centre stays in place but RotateView no longer uses it.
    v.center_set = flag;
    if (rank_of(slot) == 3) {
        ResetView3d(slot);
        ApplyView(slot);
    }
    return 1;
}

void RefuseSingularView(const char *op, const char *what)
{
    ErrorMsgf("(%s) -- %s would make the view singular; nothing done.", op, what);
}

// A quiet version for callers that manage their own drawing: it changes the matrices only, without
// applying, propagating or reporting. A null matrix leaves its side as it is. On false neither
// matrix has changed; RefuseSingularView gives the usual message.
bool ComposeView3d(int slot, const float rotate[16], const float map[16])
{
    if (!ValidDisplayId(slot))
        return false;
    ViewState &v = view(slot);
    ViewState next = v;
    int err = 0;
    if (rotate)
        PComposeMatrix3(rotate, v.rotation_matrix, &err, next.rotation_matrix);
    if (map)
        PComposeMatrix3(map, v.mapping_matrix, &err, next.mapping_matrix);
    if (err || !views_3d_invertible(next))
        return false;
    std::memcpy(v.rotation_matrix, next.rotation_matrix, sizeof v.rotation_matrix);
    std::memcpy(v.mapping_matrix, next.mapping_matrix, sizeof v.mapping_matrix);
    return true;
}

bool View2dWindowInvertible(int slot, const float w[4])
{
    if (!ValidDisplayId(slot))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(w[i]))
            return false;
    // Two finite limits can still have a width beyond a float: -3e38 to 3e38 is 6e38, above the
    // largest float of about 3.4e38, and gives infinity. Hence the second test of the differences.
    float wx = w[1] - w[0], wy = w[3] - w[2];
    if (!(wx > 0 && wy > 0) || !std::isfinite(wx) || !std::isfinite(wy))
        return false;
    // The view the resets would make of it (set_flat_mapping, ResetView2d).
    const ViewState &v = view(slot);
    init_viewports();
    float vp[6] = {slot_viewport[0][slot], slot_viewport[1][slot], slot_viewport[2][slot], slot_viewport[3][slot],
                   0, 1};
    // Curve windows are not fitted to the aspect by their reset, so they are not here. The camera
    // numbers below have to stay in step with set_flat_mapping, or the answer would be about
    // another view than the one shown.
    if (rank_of(slot) == 2)
        fit_aspect(v, w, vp);
    int err = 0;
    float orient[16], mapping[16];
    if (v.flipxy)
        PEvalViewOrientationMatrix3(0, 0, 0, 0, 0, -1, 1, 0, 0, &err, orient);
    else
        PEvalViewOrientationMatrix3(0, 0, 0, 0, 0, 1, 0, 1, 0, &err, orient);
    if (err)
        return false;
    PEvalViewMappingMatrix3(w, vp, 0, (w[0] + w[1]) / 2, (w[2] + w[3]) / 2, 2, 1, 0, 1, &err, mapping);
    return !err && invertible(orient, mapping);
}

void SetViewIndexOffset(float offset) { view_index_offset = offset; }
float GetViewIndexOffset() { return view_index_offset; }

// Works on the active display. For which = 1 the limit modes change too: 0 follows the extents, 1
// is set by the user, 2 is frozen by autoscaling being off. Turning it off moves 0 to 2 with the
// current extents; turning it on moves 2 back to 0 and leaves 1 alone. The view itself is not
// reset here.
int SetAutoscale(int which, int on)
{
    int slot = GetActiveDisplay();
    ViewState &v = view(slot);
    if (which == 2) {
        v.autoscale_data = on;
        return 1;
    }
    if (which != 1)
        return 0;
    v.autoscale_view = on;
    int r = rank_of(slot);
    if (!on) {
        if (!DisplayHasPlots(slot))
            return 1;
        if (r == 1) {
            // Brings limits_origin up to the present origin before extents, which are counted from
            // it, are copied into the limits.
            follow_curve_origin(slot, v);
            if (v.domain_mode == 0)
                v.domain_mode = 2, v.domain[0] = v.extents[0], v.domain[1] = v.extents[1];
            if (v.range_mode == 0)
                v.range_mode = 2, v.range[0] = v.extents[2], v.range[1] = v.extents[3];
        } else if (r == 2) {
            if (v.window2d_mode == 0) {
                v.window2d_mode = 2;
                std::memcpy(v.window2d, v.extents, sizeof v.window2d);
                // The frozen window is in coordinates of the present origin, so that origin is
                // recorded for follow_origin.
                GetWorldOrigin2d(slot, v.window2d_origin);
            }
        } else if (v.window3d_mode == 0) {
            v.window3d_mode = 2;
            std::memcpy(v.window3d, v.extents, sizeof v.window3d);
        }
    } else {
        if (r == 1) {
            if (v.domain_mode == 2)
                v.domain_mode = 0;
            if (v.range_mode == 2)
                v.range_mode = 0;
        } else if (r == 2) {
            if (v.window2d_mode == 2)
                v.window2d_mode = 0;
        } else if (v.window3d_mode == 2) {
            v.window3d_mode = 0;
        }
    }
    return 1;
}

// Sets the flag alone. Unlike SetAutoscale it leaves the limit modes untouched, so autoscale_check
// may still adjust them at the next reset.
int SetAutoscaleFlag(int which, int value)
{
    ViewState &v = view(GetActiveDisplay());
    if (which == 1)
        v.autoscale_view = value;
    else if (which == 2)
        v.autoscale_data = value;
    else
        return 0;
    return 1;
}

int GetAutoscaleFlag(int which)
{
    const ViewState &v = view(GetActiveDisplay());
    return which == 1 ? v.autoscale_view : which == 2 ? v.autoscale_data : 0;
}

void UpdateWindowEventMode(int slot)
{
    if (!ValidDisplayId(slot))
        return;
    // Starts from the slot's previous event mode: a display mode the switches do not list keeps
    // it. Rank and extents_valid must be up to date, as the branch depends on both.
    int mode = GetDisplay2dMode(slot), event = event_modes[slot];
    if (!view(slot).extents_valid) {
        event = WIDGET_EVENT_NONE;
    } else if (rank_of(slot) == 1) {
        event = mode == MODE_ZOOM ? 4 : 1;
    } else if (rank_of(slot) == 2) {
        switch (mode) {
        case MODE_PICK:
        case MODE_CENTERPICK: event = 2; break;
        case MODE_ZOOM: event = 4; break;
        case MODE_LINEOUT: event = 3; break;
        case MODE_NAVIGATE: event = 1; break;
        default: break;
        }
    } else {
        switch (mode) {
        case MODE_NAVIGATE:
        case MODE_LINEOUT:
        case 0: event = 0; break;
        case MODE_PICK:
        case MODE_CENTERPICK: event = 2; break;
        case MODE_SLICEPICK: event = 5; break;
        case MODE_ZOOM: event = 4; break;
        default: break;
        }
    }
    event_modes[slot] = event;
    // The mode is remembered for every slot, but only viewer windows are told, and only while a
    // viewer is connected to a display.
    if (slot < MAX_WINDOWS && GetViewerDisplay())
        SetViewerEventMode(slot, event);
}

int GetDisplayEventMode(int slot) { return ValidDisplayId(slot) ? event_modes[slot] : 0; }

void ShowViewInfo()
{
    int slot = GetActiveDisplay();
    const ViewState &v = view(slot);
    auto matrix = [](const char *title, const float *m) {
        char line[512];
        int n = std::snprintf(line, sizeof line, "%s =", title);
        // snprintf returns the length it wanted, not what it wrote, so n can pass the buffer's
        // size once the text is cut. The loop test then stops before the remaining size would go
        // negative.
        for (int i = 0; i < 16 && n > 0 && n < static_cast<int>(sizeof line); ++i)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %g", static_cast<double>(m[i]));
        InfoMsg(line);
    };
    InfoMsg("View Information:");
    infof("Rank = %d", rank_of(slot));
    matrix("Rotation", v.rotation_matrix);
    infof("Longitude = %g", v.longitude);
    infof("Latitude = %g", v.latitude);
    // The window's numbers are the world's, "%g" where that reads back as
    // the number the window has, else with the digits that do: those that
    // tell them apart from its display origin.
    double e[3], o[2];
    GetDisplayOrigin(slot, e);
    GetWindowAxesOrigin(slot, o);
    // Stored numbers are counted from the display origin, so the origin is added back in double
    // before formatting.
    auto number = [](double own, double origin) { return world_number(own + origin, origin, true); };
    // Shows the box the camera actually uses, chosen as in reset_3d_camera: the set 3-D window or
    // else the extents.
    const float *w3 = v.window3d_mode ? v.window3d : v.extents;
    infof("Window3 = %s %s %s %s %s %s", number(w3[0], e[0]).c_str(), number(w3[1], e[0]).c_str(),
          number(w3[2], e[1]).c_str(), number(w3[3], e[1]).c_str(), number(w3[4], e[2]).c_str(),
          number(w3[5], e[2]).c_str());
    if (v.center_set)
        infof("Center3 = %s %s %s", number(v.center[0], 0).c_str(), number(v.center[1], 0).c_str(),
              number(v.center[2], 0).c_str());
    else
        InfoMsg("Center3 = off");
    matrix("Mapping", v.mapping_matrix);
    infof("Pan = %g %g", v.panx, v.pany);
    infof("Zoom3 = %g", v.zoom);
    infof("Perspective = %s", v.perspective ? "on" : "off");
    infof("Fullframe = %s", v.fullframe ? "on" : "off");
    infof("Flipxy = %s", v.flipxy ? "on" : "off");
    infof("Window = %s %s %s %s", number(v.window[0], o[0]).c_str(), number(v.window[1], o[0]).c_str(),
          number(v.window[2], o[1]).c_str(), number(v.window[3], o[1]).c_str());
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // Prints the viewport asked for; the one in use may be narrower after fitting the aspect.
    GetSlotViewport(slot, &x0, &x1, &y0, &y1);
    infof("Viewport = %g %g %g %g", x0, x1, y0, y1);
    infof("Timeformat = %s", window_hooks().time_format());
}
