// The handlers of the window, view, rendering, colour and animation
// commands.  Each acts on the active window (or the windows it names) and
// returns no value.
#ifndef KVX_ENGINE_HANDLE_WINDOW_H
#define KVX_ENGINE_HANDLE_WINDOW_H

#include "engine/lang/pt.h"
#include "engine/lang/symtab.h"

#define KVX_WINDOW_HANDLER(name) \
    PtCell *name(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args);

// Windows.
KVX_WINDOW_HANDLER(handle_winnew)
KVX_WINDOW_HANDLER(handle_windel)
KVX_WINDOW_HANDLER(handle_winset)
KVX_WINDOW_HANDLER(handle_winnum)
KVX_WINDOW_HANDLER(handle_wingrow)     // wingrow and winshrink
KVX_WINDOW_HANDLER(handle_winicon)     // winicon and windeicon
KVX_WINDOW_HANDLER(handle_winmode)
KVX_WINDOW_HANDLER(handle_winzoom)
KVX_WINDOW_HANDLER(handle_copyatt)
KVX_WINDOW_HANDLER(handle_lock)        // lock and unlock
KVX_WINDOW_HANDLER(handle_powerwall)

// Views.
KVX_WINDOW_HANDLER(handle_pan)        // pan and panf
KVX_WINDOW_HANDLER(handle_zoom3)      // zoom3 and zoomf3
KVX_WINDOW_HANDLER(handle_rotate)      // rotx, roty and rotz
KVX_WINDOW_HANDLER(handle_matrix)      // rotation and mapping
KVX_WINDOW_HANDLER(handle_latitude)    // latitude and longitude
KVX_WINDOW_HANDLER(handle_vp)
KVX_WINDOW_HANDLER(handle_wp)          // wp and wp3
KVX_WINDOW_HANDLER(handle_perspective)
KVX_WINDOW_HANDLER(handle_center3)
KVX_WINDOW_HANDLER(handle_fullframe)
KVX_WINDOW_HANDLER(handle_flipxy)
KVX_WINDOW_HANDLER(handle_autoscale)
KVX_WINDOW_HANDLER(handle_navigate)
KVX_WINDOW_HANDLER(handle_spinmode)
KVX_WINDOW_HANDLER(handle_stereo)
KVX_WINDOW_HANDLER(handle_triad)

// Rendering and lights.
KVX_WINDOW_HANDLER(handle_lightsrc)
KVX_WINDOW_HANDLER(handle_depthcue)
KVX_WINDOW_HANDLER(handle_renderer)

// Colours.
KVX_WINDOW_HANDLER(handle_bg)          // bg and fg
KVX_WINDOW_HANDLER(handle_invert)
KVX_WINDOW_HANDLER(handle_colordef)
KVX_WINDOW_HANDLER(handle_ct)
KVX_WINDOW_HANDLER(handle_defct)

// Animation.
KVX_WINDOW_HANDLER(handle_addframe)
KVX_WINDOW_HANDLER(handle_animate)
KVX_WINDOW_HANDLER(handle_play)        // play and rplay
KVX_WINDOW_HANDLER(handle_stop)
KVX_WINDOW_HANDLER(handle_stepframe)   // nextframe and prevframe
KVX_WINDOW_HANDLER(handle_setframe)

#undef KVX_WINDOW_HANDLER

#endif
