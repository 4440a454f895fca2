// Animation of a window over its time states: each time state of the
// window's ring is paired with one frame of its frame ring.  Frames are
// built lazily, the first time they are shown, from the plot list of the
// frame shown before them.  The player is a work procedure of the window's
// drawing widget; when no frame is due it leaves the work list and comes
// back by a toolkit timeout, so that it never spins.
#ifndef KVX_ENGINE_WINDOWS_ANIM_H
#define KVX_ENGINE_WINDOWS_ANIM_H

#include <sys/time.h>

#include "engine/windows/plotlist.h"

struct _WidgetRec;

struct AnimState {
    int tick_frame;      // frame the player showed last
    int frame_count;     // frames (= time states)
    int playing;
    int suspended;       // while a mouse gesture runs
    int reverse;         // 0 play, 1 rplay
    int to_build;        // frames still to be built; 0 when all are
    int cache;           // 1: built frames keep their plots
    float period;        // seconds per frame; 0: one frame per tick
    int clock_sec, clock_usec;   // when frame 0 would have been shown
};

void AnimReset();
const AnimState *GetAnimState(int slot);   // none for a bad slot
void CopyAnimState(int from, int to);
void AnimMarkFramesToBuild(int slot);
int AnimAddFrame(int slot, const char *text);   // 0, or -1 after its message
void AnimSetFrameCount(int slot, int n);
int AnimGetFrameCount(int slot);
void AnimPlay(int slot, int reverse);
int AnimStop(int slot);                          // the current frame index
void AnimSuspend(int slot);
void AnimResume(int slot);
void AnimSetFps(int slot, float fps);
void AnimSetCache(int slot, int on);
void AnimSetFrame(int slot, int n);
void AnimNextFrame(int slot);
void AnimPrevFrame(int slot);
void AnimRestartClock(int slot);
// One step of the player of a slot; 1 when it showed or built a frame.
int AnimTick(int slot);
int AnimWorkProc(_WidgetRec *widget, int first);
void AnimBuildFrame(int slot, PlotNode *previous, PlotNode *current);

// Seconds until the playing slot's next frame is due (0 when one is due
// now or there is no period).
double AnimSecondsToNextFrame(int slot);

// For tests: the clock the player reads, the drawing widget of a slot,
// and the timeout the player arms when no frame is due (none: the
// toolkit's).  Each none puts the default back.
void AnimSetClock(void (*now)(struct timeval *));
void AnimSetWidgetLookup(_WidgetRec *(*lookup)(int slot));
void AnimSetTimeoutHook(void (*arm)(int slot, unsigned long milliseconds));

#endif
