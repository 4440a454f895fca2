// The animation commands: thin calls of the active window's animation.
#include <cstdio>
#include <cstring>

#include "engine/commands/handle_frame.h"
#include "engine/commands/handle_window.h"
#include "engine/lang/syntax.h"
#include "engine/shell/run_settings.h"
#include "brek/brek.h"
#include "ruv/ruv.h"
#include "engine/windows/output.h"
#include "engine/windows/anim.h"
#include "engine/windows/display.h"

// Carries out the animation commands by calling the animation functions directly, without a
// CmdRecord. Each handler traces its call, reads its arguments, acts on the window active at that
// moment and returns no value. Where two commands share a handler, the name used in the call
// decides the direction.
PtCell *handle_addframe(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    AnimAddFrame(GetActiveDisplay(), arg_text(handle_positional(n_named, args, 0)));
    return nullptr;
}

PtCell *handle_animate(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    // Each option is applied only if it was given, so animate fps=10 leaves the cache setting
    // alone.
    if (PtCell *c = sym_named_arg(entry, args, "fps"))
        AnimSetFps(slot, static_cast<float>(arg_num(c)));
    if (PtCell *c = sym_named_arg(entry, args, "cache"))
        AnimSetCache(slot, arg_int(c) ? 1 : 0);
    return nullptr;
}

PtCell *handle_play(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // Any name other than rplay passes 0.
    AnimPlay(GetActiveDisplay(), std::strcmp(invoked_as, "rplay") == 0 ? 1 : 0);
    return nullptr;
}

PtCell *handle_stop(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    int frame = AnimStop(slot);
    // A controlling front end has to be told where the animation stopped. Windows are numbered
    // from 1 in the message, so slot 0 is reported as 1. The flush is needed because output to a
    // pipe is buffered and could arrive late.
    if (GetFrontEndMode()) {
        std::printf("Newframe %d %d\n", slot + 1, frame);
        std::fflush(stdout);
    }
    return nullptr;
}

PtCell *handle_stepframe(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // Must come before the step, while the active plot still shows the old frame.
    SendActivePlotToDisplayFiles();
    if (std::strcmp(invoked_as, "prevframe") == 0)
        AnimPrevFrame(GetActiveDisplay());
    else
        AnimNextFrame(GetActiveDisplay());
    return nullptr;
}

PtCell *handle_setframe(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    AnimSetFrame(GetActiveDisplay(), arg_int(handle_positional(n_named, args, 0)));
    return nullptr;
}
