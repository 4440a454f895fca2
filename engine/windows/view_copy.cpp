// Views copied between windows, and windows whose views are locked
// together: a change to one goes to every other locked window of its
// rank.
#include <cstring>

#include "engine/shell/messages.h"
#include "engine/windows/display.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/view.h"
#include "engine/windows/viewer.h"
#include "engine/windows/window_hooks.h"
#include "engine/windows/windows_internal.h"

namespace {

// CopyView itself calls PropagateLockedView on its target, so without the first flag two locked
// windows would copy to each other without end. The second keeps SyncLockedView from re-entering
// itself. They are separate, so a sync can still set off a propagation.
bool propagating = false, syncing = false;

ViewState &view(int slot) { return display_states[slot].view; }

int rank_of(int slot) { return display_slots[slot].rank; }

// The orientation and mapping parameters of a view, with its clip limits
// and flags.
void copy_camera(ViewState &to, const ViewState &from)
{
    std::memcpy(to.vrp, from.vrp, sizeof to.vrp);
    std::memcpy(to.vpn, from.vpn, sizeof to.vpn);
    std::memcpy(to.vup, from.vup, sizeof to.vup);
    std::memcpy(to.window, from.window, sizeof to.window);
    std::memcpy(to.viewport, from.viewport, sizeof to.viewport);
    to.projection = from.projection;
    std::memcpy(to.prp, from.prp, sizeof to.prp);
    to.view_plane = from.view_plane, to.back_plane = from.back_plane, to.front_plane = from.front_plane;
    to.eye_offset = from.eye_offset;
    std::memcpy(to.clip, from.clip, sizeof to.clip);
    std::memcpy(to.clip_flags, from.clip_flags, sizeof to.clip_flags);
}

}  // namespace

// ------------------------------------------------------------ copies and locks

int CopyView(int from, int to)
{
    // A bad slot or a copy onto itself returns 0 silently; only a rank mismatch produces a
    // message. The lock functions compare ranks before calling, so they never trigger it.
    if (!ValidDisplayId(from) || !ValidDisplayId(to) || from == to)
        return 0;
    if (rank_of(from) != rank_of(to)) {
        ErrorMsg("You can't copy views between windows that have different 'dimensions'.  For example, if "
                 "one window contains 2D plots and the other contains 3D plots, you can't copy views "
                 "between them.");
        return 0;
    }
    // The target is made active because some calls below take no slot; the caller's window is put
    // back at the end.
    int was_active = GetActiveDisplay();
    winset(to);
    ViewState &s = view(from), &t = view(to);
    // The target's lock flag, palette and lights are not assigned here, so copying a view does not
    // lock its target.
    t.perspective = s.perspective, t.stereo = s.stereo, t.aspect = s.aspect;
    int r = rank_of(from);
    if (r == 1 || r == 2) {
        if (r == 1) {
            t.domain_mode = s.domain_mode, t.range_mode = s.range_mode;
            std::memcpy(t.domain, s.domain, sizeof t.domain);
            std::memcpy(t.range, s.range, sizeof t.range);
            std::memcpy(t.limits_origin, s.limits_origin, sizeof t.limits_origin);
        }
        t.window2d_mode = s.window2d_mode, t.fullframe = s.fullframe;
        std::memcpy(t.window2d, s.window2d, sizeof t.window2d);
        // The window's floats are offsets from this origin, so the two must travel together: 0 to
        // 10 with origin 1000 means world 1000 to 1010, and would mean 0 to 10 if the target kept
        // an origin of 0.
        std::memcpy(t.window2d_origin, s.window2d_origin, sizeof t.window2d_origin);
        SendActivePlotToDisplayFiles();
        SetViewFlipXY(to, s.flipxy);
    } else {
        t.flipxy = s.flipxy;
        // (a) what the source shows now
        ViewState saved = s;
        // (b) the source takes the target's extents and centre
        std::memcpy(s.extents, t.extents, sizeof s.extents);
        float target_center[3];
        std::memcpy(target_center, t.center, sizeof target_center);
        int target_flag = t.center_set;
        // The source is borrowed as scratch space, so its camera is worked out around the target's
        // data. This must precede the copies in (d), and the saved state must be restored after
        // them.
        SetViewCenter3d(from, target_flag, target_center);
        // (c) the source's extents back
        std::memcpy(s.extents, saved.extents, sizeof s.extents);
        // (d) the 3-D block, orientation and mapping go to the target
        t.zoom = s.zoom, t.panx = s.panx, t.pany = s.pany, t.latitude = s.latitude, t.longitude = s.longitude;
        std::memcpy(t.center, s.center, sizeof t.center);
        std::memcpy(t.mapping_matrix, s.mapping_matrix, sizeof t.mapping_matrix);
        std::memcpy(t.rotation_matrix, s.rotation_matrix, sizeof t.rotation_matrix);
        t.window3d_mode = s.window3d_mode;
        std::memcpy(t.window3d, s.window3d, sizeof t.window3d);
        copy_camera(t, s);
        // (e) the target keeps its centre flag; the source gets back what
        // it showed
        t.center_set = target_flag;
        s.center_set = saved.center_set;
        std::memcpy(s.center, saved.center, sizeof s.center);
        copy_camera(s, saved);
        ApplyView(from);
    }
    // A target without plots keeps the copied settings but is not drawn, and passes nothing on to
    // its locked partners.
    if (DisplayHasPlots(to)) {
        window_hooks().annotate(to);
        PropagateLockedView(to);
        ApplyView(to);
        UpdateDisplay(to);
    }
    winset(was_active);
    return 1;
}

void PropagateLockedView(int slot)
{
    if (propagating || !ValidDisplayId(slot) || !view(slot).view_lock)
        return;
    // With windows 0, 1 and 2 locked and of one rank, a change in 0 copies to 1, whose own
    // propagation returns at once on this flag, and then to 2.
    propagating = true;
    for (int other = 0; other < MAX_WINDOWS; ++other)
        if (other != slot && display_slots[other].exists && view(other).view_lock &&
            rank_of(other) == rank_of(slot))
            CopyView(slot, other);
    propagating = false;
}

void SyncLockedView(int slot)
{
    if (syncing || !ValidDisplayId(slot) || !view(slot).view_lock)
        return;
    syncing = true;
    for (int other = 0; other < MAX_WINDOWS; ++other)
        if (other != slot && display_slots[other].exists && view(other).view_lock &&
            rank_of(other) == rank_of(slot)) {
            // The lowest-numbered match supplies the view: slot 3 locked with 1 and 2 takes it
            // from 1. If the slot has plots, CopyView then propagates that view to the other
            // locked windows.
            CopyView(other, slot);
            break;
        }
    syncing = false;
}

int SetViewLock(int slot, int flag)
{
    if (!ValidDisplayId(slot))
        return 0;
    // Locking only records the flag; no view is copied until PropagateLockedView or SyncLockedView
    // runs.
    view(slot).view_lock = flag;
    if (slot < MAX_WINDOWS && GetViewerDisplay())
        SetToolbarLockIndicator(slot);
    return 1;
}
