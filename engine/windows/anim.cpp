// Animation frames and the player; see anim.h.
#include "engine/windows/anim.h"

#include <X11/Intrinsic.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/shell/messages.h"
#include "engine/shell/util.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/windows_internal.h"
#include "engine/windows/window_hooks.h"
#include "ruv/ruvdraw.h"

namespace {

// Steps and plays the frames of a window, with one state per display slot. AnimPlay puts
// AnimWorkProc on the draw widget's work list; each run calls AnimTick, which shows the frame the
// clock makes due. When nothing is due the procedure leaves the list and a timeout puts it back.
// While to_build is at least 1, a move goes through AnimBuildFrame, which draws the plots of the
// frame just left into the new one. The frame list and the time states are moved together, so
// their indices stay paired.
constexpr int WORK_PRIORITY = 3;

// period is the seconds per frame, 0 for untimed play. The clock fields hold a start moment set
// back by the frames already passed, so the due frame follows from the time elapsed since then.
AnimState states[MAX_DISPLAYS];
// The player's pending timeout of each slot (the toolkit's id), 0 when none.
XtIntervalId timers[MAX_DISPLAYS];

void system_clock(struct timeval *tv) { gettimeofday(tv, nullptr); }
void (*read_clock)(struct timeval *) = system_clock;

_WidgetRec *viewer_widget(int slot) { return GetViewerDrawWidget(slot); }
_WidgetRec *(*widget_of)(int slot) = viewer_widget;
// When set, this receives the wait in place of the toolkit, and timers keeps no id for it.
void (*timeout_hook)(int slot, unsigned long ms) = nullptr;

bool valid(int slot) { return slot >= 0 && slot < MAX_DISPLAYS; }

int slot_of_widget(Widget w)
{
    for (int slot = 0; slot < MAX_WINDOWS; ++slot)
        if (w && widget_of(slot) == w)
            return slot;
    return -1;
}

void timeout_cb(XtPointer data, XtIntervalId *)
{
    int slot = static_cast<int>(reinterpret_cast<long>(data));
    if (!valid(slot))
        return;
    // The timeout has fired and its id is spent; clearing it keeps cancel_timeout from removing an
    // id that is no longer pending.
    timers[slot] = 0;
    const AnimState &a = states[slot];
    if (a.playing && !a.suspended)
        if (Widget w = widget_of(slot))
            RuvDrawAddWorkFunction(w, AnimWorkProc, WORK_PRIORITY);
}

void arm_timeout(int slot, Widget w, unsigned long ms)
{
    if (timeout_hook) {
        timeout_hook(slot, ms);
        return;
    }
    timers[slot] = XtAppAddTimeOut(XtWidgetToApplicationContext(w), ms, timeout_cb,
                                   reinterpret_cast<XtPointer>(static_cast<long>(slot)));
}

void cancel_timeout(int slot)
{
    if (timers[slot])
        XtRemoveTimeOut(timers[slot]);
    timers[slot] = 0;
}

void start_player(int slot)
{
    if (Widget w = widget_of(slot))
        RuvDrawAddWorkFunction(w, AnimWorkProc, WORK_PRIORITY);
}

void stop_player(int slot)
{
    // The player waits either on the work list or on a timeout, so both must go or the one left
    // could bring it back.
    if (Widget w = widget_of(slot))
        RuvDrawRemoveWorkFunction(w, AnimWorkProc);
    cancel_timeout(slot);
}

double seconds_since_start(const AnimState &a)
{
    struct timeval now;
    read_clock(&now);
    // The microsecond part may be negative and then corrects the seconds: from 10.9 to 12.1 is 2 -
    // 0.8 = 1.2.
    return static_cast<double>(now.tv_sec - a.clock_sec) + (now.tv_usec - a.clock_usec) * 1e-6;
}

enum Step { STEP_GOTO, STEP_NEXT, STEP_PREV };

void move_frame(int slot, Step step, int n)
{
    switch (step) {
    case STEP_GOTO:
        GotoFrame(slot, n);
        GotoTimeState(slot, n);
        break;
    case STEP_NEXT:
        NextFrame(slot);
        NextTimeState(slot);
        break;
    case STEP_PREV:
        PrevFrame(slot);
        PrevTimeState(slot);
        break;
    }
}

// Moves to another frame, building it when frames still need building.
void change_frame(int slot, Step step, int n, bool restart_clock)
{
    AnimState &a = states[slot];
    if (window_hooks().legend_db_frames(slot) > 1)
        window_hooks().reset_legend_db_info(slot);
    // With nothing left to build the frame already holds its plots and only needs showing.
    if (a.to_build < 1) {
        move_frame(slot, step, n);
        if (restart_clock)
            AnimRestartClock(slot);
        UpdateDisplay(slot);
        return;
    }
    // The copies go back to the pool however the building ends.
    auto copy = [](PlotNode *list) {
        return std::unique_ptr<PlotNode, int (*)(PlotNode *)>(CopyPlotList(list), FreePlotList);
    };
    // Copied before the frame is emptied or left, because these plots are the pattern for the next
    // frame.
    auto previous = copy(GetPlotList(slot));
    // Without the cache the frame being left gives up its plots, and AnimBuildFrame does not lower
    // to_build, so later moves build again.
    if (!a.cache)
        EmptyCurrentFrame(slot);
    move_frame(slot, step, n);
    auto current = copy(GetPlotList(slot));
    AnimBuildFrame(slot, previous.get(), current.get());
}

bool can_move(int slot)
{
    // Single moves are refused during play, when AnimTick chooses the frame.
    return valid(slot) && states[slot].frame_count >= 2 && !states[slot].playing;
}

bool not_drawn_in_frames(int type) { return type == PLOT_CURVE || type == PLOT_COMPANION || type == PLOT_PICK; }

PlotNode *skip_undrawn(PlotNode *p)
{
    while (p && not_drawn_in_frames(p->type))
        p = p->next;
    return p;
}

// The node takes the plot's options, selections and status.
void take_plot_settings(PlotNode *node, const PlotNode *from)
{
    // The old arrays are released first, then the node gets copies of its own, so that the list it
    // copies from can be freed separately.
    free_node_arrays(node);
    node->options = from->options;
    node->mats = dup_ints(from->mats, from->nmats);
    // The count follows the copy: without an array it is 0, so no reader walks a null pointer.
    node->nmats = node->mats ? from->nmats : 0;
    node->allmats = from->allmats;
    if (from->nspecmats > 0) {
        node->nspecmats = from->nspecmats;
        node->specmats = dup_ints(from->specmats, from->nspecmats);
        node->speccounts = dup_ints(from->speccounts, from->nspecmats);
        node->allspecies = dup_ints(from->allspecies, from->nspecmats);
        node->speclists = static_cast<int **>(std::calloc(static_cast<size_t>(from->nspecmats), sizeof(int *)));
        if (!node->speclists)
            throw std::bad_alloc();
        for (int i = 0; i < from->nspecmats; ++i)
            node->speclists[i] = dup_ints(from->speclists[i], from->speccounts[i]);
    }
    node->blocks = dup_ints(from->blocks, from->nblocks);
    node->nblocks = node->blocks ? from->nblocks : 0;
    node->allblocks = from->allblocks;
    node->status = from->status;
}

}  // namespace

void AnimReset()
{
    for (int slot = 0; slot < MAX_DISPLAYS; ++slot) {
        // The playing flag tells which slots are on a work list, so it is read before the state is
        // wiped.
        if (states[slot].playing)
            stop_player(slot);
        cancel_timeout(slot);
        states[slot] = AnimState{};
    }
}

const AnimState *GetAnimState(int slot) { return valid(slot) ? &states[slot] : nullptr; }

void CopyAnimState(int from, int to)
{
    if (!valid(from) || !valid(to) || from == to)
        return;
    states[to] = states[from];
    // No work procedure was started for the target slot, so its copy must not claim to be playing.
    // With 5 frames, 4 are left to build, the current one being excepted.
    states[to].playing = 0;
    states[to].to_build = states[to].frame_count - 1;
}

void AnimMarkFramesToBuild(int slot)
{
    if (valid(slot))
        states[slot].to_build = states[slot].frame_count - 1;
}

int AnimAddFrame(int slot, const char *text)
{
    if (!text || !*text)
        return 0;
    if (!valid(slot))
        return -1;
    std::string file = text, dir;
    // The text splits at its first colon: run.dat:state1 gives the file run.dat and the directory
    // state1.
    size_t colon = file.find(':');
    if (colon != std::string::npos) {
        dir = file.substr(colon + 1);
        file.erase(colon);
    }
    std::string path = expand_home(file.c_str());
    if (const char *kind = not_regular_file(path.c_str())) {
        ErrorMsgf("The file, %s, is %s, not a regular file; no frame is added.", path.c_str(), kind);
        return -1;
    }
    const DisplayDBState *db = GetDisplayDBState(slot);
    if (!db || !db->current) {
        ErrorMsgf("The file, %s, doesn't exist.  Make sure you haven't selected a symbolic link that is no longer "
                  "valid.",
                  path.c_str());
        return -1;
    }
    AddTimeState(slot, nullptr, TS_KIND_FILE, path.c_str(), dir.empty() ? nullptr : dir.c_str());
    try {
        NewFrame(slot);
    } catch (const std::bad_alloc &) {
        // The time state went in before the frame; taking it out again keeps the two lists equally
        // long, and the counts below have not yet been raised.
        DropLastTimeState(slot);
        throw;
    }
    ++GetDisplayState(slot)->annot.title.frames;
    ++states[slot].frame_count;
    ++states[slot].to_build;
    return 0;
}

void AnimSetFrameCount(int slot, int n)
{
    if (!valid(slot))
        return;
    AnimState &a = states[slot];
    a.frame_count = n;
    // A single frame has nothing to play or build, so the player is taken down as well.
    if (n == 1) {
        a.playing = 0;
        a.to_build = 0;
        stop_player(slot);
    }
}

int AnimGetFrameCount(int slot) { return valid(slot) ? states[slot].frame_count : 0; }

void AnimPlay(int slot, int reverse)
{
    if (!valid(slot) || states[slot].frame_count < 2)
        return;
    AnimState &a = states[slot];
    a.tick_frame = 0;
    a.reverse = reverse ? 1 : 0;
    a.playing = 1;
    // Restarting after reverse is set matters, since the start moment is reckoned from the last
    // frame when playing backwards.
    AnimRestartClock(slot);
    start_player(slot);
}

int AnimStop(int slot)
{
    if (!valid(slot))
        return 0;
    if (states[slot].playing) {
        states[slot].playing = 0;
        stop_player(slot);
    }
    return GetFrameIndex(slot);
}

void AnimSuspend(int slot)
{
    if (!valid(slot))
        return;
    // playing stays set while suspended, which is how AnimResume knows to start the player again.
    states[slot].suspended = 1;
    if (states[slot].playing)
        stop_player(slot);
}

void AnimResume(int slot)
{
    if (!valid(slot))
        return;
    if (states[slot].playing) {
        cancel_timeout(slot);
        start_player(slot);
    }
    states[slot].suspended = 0;
    // The start moment is reckoned anew from the current frame, so the time spent suspended skips
    // no frames.
    AnimRestartClock(slot);
}

void AnimSetFps(int slot, float fps)
{
    if (!valid(slot))
        return;
    // A rate that is not above 0 has no period: one frame per tick.
    states[slot].period = fps > 0 ? 1.0f / fps : 0.0f;
    AnimRestartClock(slot);
}

void AnimSetCache(int slot, int on)
{
    if (!valid(slot))
        return;
    AnimState &a = states[slot];
    a.cache = on ? 1 : 0;
    if (on)
        return;
    int count = GetFrameCount(slot);
    // Relies on NextFrame wrapping round: with 4 frames, starting at 0, the loop empties 1, 2 and
    // 3, and the extra step below returns to 0, whose plots are kept.
    for (int i = 0; i < count - 1; ++i) {
        NextFrame(slot);
        EmptyCurrentFrame(slot);
    }
    if (count > 0)
        NextFrame(slot);
    a.to_build = a.frame_count - 1;
}

void AnimSetFrame(int slot, int n)
{
    if (!can_move(slot))
        return;
    int count = states[slot].frame_count;
    // Wraps in both directions: with 5 frames, 7 becomes 2 and -1 becomes 4.
    n = ((n % count) + count) % count;
    if (n == GetFrameIndex(slot))
        return;
    change_frame(slot, STEP_GOTO, n, true);
}

void AnimNextFrame(int slot)
{
    if (can_move(slot))
        change_frame(slot, STEP_NEXT, 0, false);
}

void AnimPrevFrame(int slot)
{
    if (can_move(slot))
        change_frame(slot, STEP_PREV, 0, false);
}

void AnimRestartClock(int slot)
{
    if (!valid(slot))
        return;
    AnimState &a = states[slot];
    int f = GetFrameIndex(slot);
    // At half a second per frame, frame 3 of 10 lies 1.5 s after the start, or 3 s in reverse,
    // where 6 frames have passed.
    double elapsed = a.period * (a.reverse ? (a.frame_count - f - 1) : f);
    long s = static_cast<long>(elapsed);
    long u = static_cast<long>((elapsed - static_cast<double>(s)) * 1000000.0);
    struct timeval now;
    read_clock(&now);
    long sec = now.tv_sec - s, usec = now.tv_usec;
    // Borrows a second to keep the microseconds from going negative: 20.2 less 1.5 gives 18 s and
    // 700000 us.
    if (usec < u) {
        usec += 1000000;
        sec -= 1;
    }
    a.clock_sec = static_cast<int>(sec);
    a.clock_usec = static_cast<int>(usec - u);
}

double AnimSecondsToNextFrame(int slot)
{
    if (!valid(slot) || states[slot].period <= 0)
        return 0;
    const AnimState &a = states[slot];
    double t = seconds_since_start(a);
    // With a period of 0.5 and 1.3 s elapsed, k is 2 and the next frame is due at 1.5, so the wait
    // is 0.2 s.
    double k = std::floor(t / a.period);
    double wait = (k + 1) * a.period - t;
    return wait > 0 ? wait : 0;
}

int AnimTick(int slot)
{
    if (!valid(slot))
        return 0;
    AnimState &a = states[slot];
    if (!a.playing || a.suspended || a.frame_count < 1)
        return 0;
    if (window_hooks().legend_db_frames(slot) > 1)
        window_hooks().reset_legend_db_info(slot);
    // Frames still to be built are taken one per tick without regard to the clock.
    if (a.to_build >= 1) {
        change_frame(slot, a.reverse ? STEP_PREV : STEP_NEXT, 0, false);
        return 1;
    }
    int n = a.frame_count, b;
    if (a.period > 0) {
        double t = seconds_since_start(a);
        long k = static_cast<long>(std::floor(t / a.period));
        // After 3.2 s at 0.5 s per frame, k is 6; with 5 frames m is 1, which shows frame 1
        // forwards or frame 3 in reverse. Adding n keeps m in range if the clock was set back.
        long m = ((k % n) + n) % n;
        b = static_cast<int>(a.reverse ? n - (m + 1) : m);
    } else {
        b = a.reverse ? (a.tick_frame + n - 1) % n : (a.tick_frame + 1) % n;
    }
    // The due frame was the last one shown; returning 0 lets AnimWorkProc sleep until the next.
    if (b == a.tick_frame)
        return 0;
    GotoFrame(slot, b);
    GotoTimeState(slot, b);
    UpdateDisplay(slot);
    a.tick_frame = b;
    return 1;
}

int AnimWorkProc(Widget widget, int)
{
    int slot = slot_of_widget(widget);
    if (slot < 0)
        return 1;
    int shown = AnimTick(slot);
    const AnimState &a = states[slot];
    // Returning 1 takes the procedure off the work list and 0 keeps it there. The flags are read
    // after the tick, so a stop made during it counts.
    if (!a.playing || a.suspended)
        return 1;
    if (!shown && a.period > 0 && a.to_build < 1) {
        // Nothing is due yet: wait for the next frame off the work list.
        double wait = AnimSecondsToNextFrame(slot);
        // Rounded up so that the timeout does not fire before the frame is due, which would only
        // arm another.
        unsigned long ms = static_cast<unsigned long>(std::ceil(wait * 1000.0));
        arm_timeout(slot, widget, ms > 0 ? ms : 1);
        return 1;
    }
    return 0;
}

void AnimBuildFrame(int slot, PlotNode *previous, PlotNode *current)
{
    if (!valid(slot))
        return;
    int was_active = GetActiveDisplay();
    if (slot != was_active)
        winset(slot);
    window_hooks().reset_legends(slot);
    PlotNode *q = skip_undrawn(current);
    int deferred = SetDeferRedraw(1);
    int drawn = 0, run = 0, run_type = -1;
    const DisplayState *ds = GetDisplayState(slot);
    // A plot that runs out of memory ends the building with the redraw
    // deferral and the active window put back.
    try {
        for (PlotNode *p = previous; p; p = p->next) {
            // Numbers consecutive plots of one type, so types A, A, B get 1, 2, 1; FindPlot and
            // HideShowInAllFrames use the number to pick the plot.
            run = p->type == run_type ? run + 1 : 1;
            run_type = p->type;
            // The new frame already has this plot and it needs no rebuilding, so both lists move
            // on.
            if (q && q->type == p->type && !q->rebuild) {
                q = skip_undrawn(q->next);
                continue;
            }
            if (not_drawn_in_frames(p->type))
                continue;
            PlotNode *node = nullptr;
            if (q && q->type == p->type && q->rebuild) {
                // q belongs to a copied list, so the slot's own node is looked up; if none is
                // found a new plot is made below.
                node = FindPlot(slot, p->type, run);
                q = skip_undrawn(q->next);
                if (node)
                    node->rebuild = 0;
            }
            if (!node)
                node = NewPlot(slot, p->type);
            if (!node)
                continue;
            take_plot_settings(node, p);
            if (ds->view.autoscale_data)
                RestorePlotLimits(node, 0, OPTION_UNSET, 0, OPTION_UNSET);
            if (DrawPlot(p->type, slot, node, 0) == 0) ++drawn;
            if (p->hidden) {
                HideShowInAllFrames(slot, p->type, run, 0, 1);
                node->hidden = p->hidden;
            }
        }
    } catch (...) {
        // Rethrown only after the deferral and the active window are restored, since the caller
        // knows nothing of either change.
        SetDeferRedraw(deferred);
        if (slot != was_active)
            winset(was_active);
        throw;
    }
    SetDeferRedraw(deferred);
    AnimState &a = states[slot];
    if (drawn > 0) {
        window_hooks().annotate(slot);
        window_hooks().annotate_info(slot);
        // Only a cached frame stays built and lowers the count. After the last one the clock
        // restarts, so the time spent building does not make timed play jump ahead.
        if (a.cache && --a.to_build == 0)
            AnimRestartClock(slot);
    }
    UpdateDisplay(slot);
    window_hooks().update_ref_windows();
    if (slot != was_active)
        winset(was_active);
}

void AnimSetClock(void (*now)(struct timeval *)) { read_clock = now ? now : system_clock; }
void AnimSetWidgetLookup(_WidgetRec *(*lookup)(int slot)) { widget_of = lookup ? lookup : viewer_widget; }
void AnimSetTimeoutHook(void (*arm)(int slot, unsigned long milliseconds)) { timeout_hook = arm; }
