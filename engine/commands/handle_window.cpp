// The window commands: create, delete, choose, lay out, iconify and zoom
// the viewer windows, set a window's mode, copy attributes between windows,
// lock views together and set the display-wall options.
//
// Users number windows 1 to 16; the display library numbers them as slots
// 0 to 15, so every number typed is lowered by one before it is used.  The
// messages keep the numbers as the user typed them.
#include "engine/commands/handle_window.h"

#include <cstdio>
#include <cstring>

#include "engine/commands/handle_frame.h"
#include "engine/lang/argtype.h"
#include "engine/lang/syntax.h"
#include "engine/shell/messages.h"
#include "brek/brek.h"
#include "engine/windows/output.h"
#include "engine/windows/plotmgr.h"
#include "engine/windows/viewer.h"
#include "engine/windows/slicetool.h"
#include "engine/windows/plotlist.h"
#include "engine/windows/dbstate.h"
#include "engine/windows/lights.h"
#include "engine/windows/view.h"
#include "engine/windows/annot.h"
#include "engine/windows/color.h"
#include "engine/windows/display.h"
#include "ruv/ruv.h"

namespace {

// Runs the window commands by checking the numbers and words typed and then calling the display
// library on the windows concerned. A handler acts on the active window or on those named in its
// arguments, and reports problems through messages while returning null. Typed numbers are checked
// against 1 to MAX_WINDOWS where a handler needs a valid slot, then lowered by one. Some library
// calls take the typed number itself, so the base has to be watched at each call. Commands that
// share a handler are told apart by the name they were invoked under.
bool window_number_ok(int n) { return n >= 1 && n <= MAX_WINDOWS; }

// The slot of window n when it is a window number and the window exists.
bool existing_window(int n) { return window_number_ok(n) && DisplayExists(n - 1); }

}  // namespace

PtCell *handle_winnew(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetFreeDisplay();
    // A negative slot means no window is free, and the command ends without a message.
    if (slot < 0)
        return nullptr;
    // The window has to be made before it can become the active one.
    winnew(slot);
    if (ActivateDisplay(slot) != 0)
        ErrorMsg("(Winnew) -- Internal error");
    return nullptr;
}

PtCell *handle_windel(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // Without an argument the active window is the one deleted.
    int slot = GetActiveDisplay();
    if (n_pos > 0) {
        int n = arg_int(handle_positional(n_named, args, 0));
        if (!window_number_ok(n)) {
            ErrorMsg("(windel) -- Illegal window ID");
            return nullptr;
        }
        slot = n - 1;
    }
    // Finds the lowest existing slot other than the one to go, before anything is deleted, so that
    // the last window is kept. With windows 1, 3 and 4 open, deleting 3 looks past slot 2 and
    // finds slot 0, and window 1 becomes active.
    int other = -1;
    for (int s = 0; s < MAX_WINDOWS && other < 0; ++s)
        if (s != slot && DisplayExists(s))
            other = s;
    if (other < 0) {
        ErrorMsg("(windel) -- Cannot delete only remaining window!");
        return nullptr;
    }
    SendActivePlotToDisplayFiles();
    windel(slot, 1);
    // The window found above is made active even if the deleted one was not the active window.
    if (ActivateDisplay(other) != 0)
        ErrorMsg("(Windel) -- Internal error");
    return nullptr;
}

PtCell *handle_winset(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The number is not range checked here; ActivateDisplay reports an illegal one with its result
    // 2.
    int slot = arg_int(handle_positional(n_named, args, 0)) - 1;
    if (n_pos > 1) {
        // A second argument switches to the winset call in place of ActivateDisplay, and any word
        // but nocopy is refused before either is made.
        if (std::strcmp(arg_text(handle_positional(n_named, args, 1)), "nocopy") != 0) {
            ErrorMsgf("The second argument to `%s' is an optional argument called 'nocopy'.  Please make sure "
                      "you spelled this correctly.",
                      invoked_as);
            return nullptr;
        }
        winset(slot);
        return nullptr;
    }
    switch (ActivateDisplay(slot)) {
    case 0: break;
    case 1: ErrorMsg("(Winset) -- Internal error, displays not initialized"); break;
    case 2: ErrorMsg("(Winset) -- Illegal window number"); break;
    default: ErrorMsg("(Winset) -- Internal error"); break;
    }
    return nullptr;
}

PtCell *handle_winnum(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The library decides which window counts it supports; a nonzero result means the number was
    // refused.
    if (winnum(arg_int(handle_positional(n_named, args, 0))) != 0)
        ErrorMsg("(winnum) -- Invalid # of windows. Use 1,2,4,8,9,16");
    return nullptr;
}

PtCell *handle_wingrow(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The last argument is 1 to shrink and 0 to grow, chosen by the name the command was invoked
    // under.
    GrowDisplay(GetActiveDisplay(), std::strcmp(invoked_as, "winshrink") == 0 ? 1 : 0);
    return nullptr;
}

PtCell *handle_winicon(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (!WindowsEnabled())
        return nullptr;
    // Both commands share the checks below and differ only in the function applied to each slot.
    void (*apply)(int) = std::strcmp(invoked_as, "windeicon") == 0 ? windeicon : winicon;
    PtCell *first = handle_positional(n_named, args, 0);
    // The word all must stand alone and is passed on as slot -1. The node type is tested before
    // the text is compared, so a number goes on to the integer check.
    if (first && first->type == SYM_NODE && std::strcmp(first->text, "all") == 0) {
        if (n_pos > 1) {
            ErrorMsgf("too many arguments for function `%s all'", invoked_as);
            return nullptr;
        }
        apply(-1);
        return nullptr;
    }
    const char *why = nullptr;
    if (!pt_assert_type(first, ARGTYPE_INTEGER, &why)) {
        handle_arg_problem(1, invoked_as, why ? why : "is not an integer");
        return nullptr;
    }
    // A number out of range ends the loop, while a missing window is only skipped. For 2 40 3,
    // window 2 is handled, 40 is reported as arg-2, and 3 is not reached.
    for (int i = 0; i < n_pos; ++i) {
        int n = arg_int(handle_positional(n_named, args, i));
        if (!window_number_ok(n)) {
            ErrorMsgf("arg-%d of function `%s' must be between 1 and 16", i + 1, invoked_as);
            break;
        }
        if (!DisplayExists(n - 1)) {
            ErrorMsgf("Window %d does not exist", n);
            continue;
        }
        apply(n - 1);
    }
    return nullptr;
}

PtCell *handle_winmode(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int slot = GetActiveDisplay();
    int mode = arg_int(handle_positional(n_named, args, 0));
    // The slice tool structure and the old mode are both fetched before the new mode is set,
    // because the old mode is overwritten by that call and decides what follows.
    int tool = GetFrameSliceToolStruct(slot);
    int old = GetDisplay2dMode(slot);
    SetDisplay2dMode(slot, mode);
    UpdateWindowEventMode(slot);
    // Comparing with the old mode keeps a repeated choice of slice pick from entering it twice.
    if (mode == MODE_SLICEPICK && old != MODE_SLICEPICK) {
        Enter3dPickMode(slot);
    } else if (GetDisplayRank(slot) == 3 && old == MODE_SLICEPICK && mode != MODE_SLICEPICK) {
        // Slice pick chosen again stays as it is; only another mode leaves it.
        ResetSliceTransform(slot);
        // Leaving slice pick in a window of rank 3 runs these steps after the transform is reset,
        // and the redraw comes only once the tool structure has been emptied.
        DrawSliceToolBox(slot);
        ShowFrameRoot(slot);
        PEmptyStruct(tool);
        UpdateDisplay(slot);
        RestoreSliceVarNames(slot);
    }
    return nullptr;
}

PtCell *handle_winzoom(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    int ws = arg_int(handle_positional(n_named, args, 0));
    // A 2-D window's corners are world coordinates; the window's own are
    // those from its origin.
    double o[2];
    // The origin is looked up by slot, but ZoomWindowRect below takes the window number as typed.
    GetWindowAxesOrigin(ws - 1, o);
    float c1[2], c2[2];
    // With an origin of 10, 20 the typed corner 12, 25 becomes 2, 5. The subtraction is done in
    // double and narrowed afterwards, so a small window far from the origin keeps its digits: near
    // 100000000 neighbouring floats are 8 apart.
    c1[0] = static_cast<float>(arg_num(handle_positional(n_named, args, 1)) - o[0]);
    c1[1] = static_cast<float>(arg_num(handle_positional(n_named, args, 2)) - o[1]);
    c2[0] = static_cast<float>(arg_num(handle_positional(n_named, args, 3)) - o[0]);
    c2[1] = static_cast<float>(arg_num(handle_positional(n_named, args, 4)) - o[1]);
    SendActivePlotToDisplayFiles();
    ZoomWindowRect(ws, c1, c2, 0, 0);
    return nullptr;
}

PtCell *handle_copyatt(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // Two windows and at least one attribute word are needed; with fewer the command does nothing.
    if (n_pos < 3)
        return nullptr;
    int from_n = arg_int(handle_positional(n_named, args, 0));
    int to_n = arg_int(handle_positional(n_named, args, 1));
    if (from_n == to_n) {
        ErrorMsg("You can't copy to and from the same window.");
        return nullptr;
    }
    // Both windows are checked before any attribute is copied, so a bad target cannot leave part
    // of the work done.
    for (int n : {from_n, to_n}) {
        if (!window_number_ok(n)) {
            ErrorMsg("Valid window numbers range from 1 to 16.");
            return nullptr;
        }
        if (!DisplayExists(n - 1)) {
            ErrorMsgf("Window \"%d\" does not exist.", n);
            return nullptr;
        }
    }
    int from = from_n - 1, to = to_n - 1;
    struct Group {
        const char *word;
        int (*copy)(int, int);
    };
    // This table serves single words and the word all, so an attribute added here is copied by
    // both. The list of valid words in the message below has to be extended by hand.
    static const Group GROUPS[] = {
        {"annotation", CopyAnnotation}, {"lighting", CopyLighting}, {"palette", CopyPalette}, {"view", CopyView}};
    // Words are carried out as they are read. In "view all palette" the view is copied, then all
    // four groups, and palette is not looked at because all ends the command.
    for (int i = 2; i < n_pos; ++i) {
        const char *word = arg_text(handle_positional(n_named, args, i));
        if (std::strcmp(word, "all") == 0) {
            for (const Group &g : GROUPS)
                g.copy(from, to);
            return nullptr;
        }
        const Group *found = nullptr;
        for (const Group &g : GROUPS)
            if (std::strcmp(word, g.word) == 0)
                found = &g;
        // An unknown word stops the command, but groups named before it have already been copied.
        if (!found) {
            ErrorMsgf("\"%s\" is an invalid string for the copyatt command.  Valid strings are: all, annotation, "
                      "lighting, palette, view.",
                      word);
            return nullptr;
        }
        found->copy(from, to);
    }
    return nullptr;
}

PtCell *handle_lock(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    if (n_pos < 2)
        return nullptr;
    // Any name other than unlock means lock.
    bool lock = std::strcmp(invoked_as, "unlock") != 0;
    const char *what = arg_text(handle_positional(n_named, args, 0));
    if (std::strcmp(what, "view") != 0) {
        ErrorMsgf("\"%s\" is an invalid string for the %s command.  The only valid string (currently) is 'view'.",
                  what, lock ? "lock" : "unlock");
        return nullptr;
    }
    for (int i = 1; i < n_pos; ++i) {
        int n = arg_int(handle_positional(n_named, args, i));
        // A bad window number is reported and skipped, so the rest of the list is still handled.
        if (!existing_window(n)) {
            ErrorMsgf("ERROR: lock: Window %d does not exist.\n", n);
            continue;
        }
        // The lock is set before the view is brought into step, and unlocking leaves the view as
        // it stands.
        SetViewLock(n - 1, lock ? 1 : 0);
        if (lock)
            SyncLockedView(n - 1);
    }
    return nullptr;
}

PtCell *handle_powerwall(const char *invoked_as, SymTabEntry *entry, int n_named, int n_pos, PtCell **args)
{
    handle_trace(invoked_as, entry, n_named, n_pos, args);
    // The options are independent and run in this fixed order, whatever order they were typed in.
    // A layout refused because the wall is open does not stop the others.
    if (PtCell *c = sym_named_arg(entry, args, "layout")) {
        if (GetPowerwallOpen())
            ErrorMsg("Powerwall must be closed to change layout.");
        else
            SetPowerwallLayout(arg_int(c));
    }
    if (PtCell *c = sym_named_arg(entry, args, "winset"))
        SetPowerwallTile(arg_int(c));
    if (PtCell *c = sym_named_arg(entry, args, "mapwin")) {
        int windows[MAX_WINDOWS];
        // The array size is passed along as the limit on how many numbers are stored.
        int count = arg_int_list(c, windows, MAX_WINDOWS);
        for (int i = 0; i < count; ++i) {
            // A number out of range gives a warning and is passed over. Valid ones go to the
            // library as typed, from 1, not as slots.
            if (!window_number_ok(windows[i])) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "Cannot map Korvex window %d. Valid window numbers are from 1 to %d.", windows[i],
                              MAX_WINDOWS);
                WarningMsg(text);
                continue;
            }
            MapWindowToPowerwallTile(windows[i]);
        }
    }
    if (PtCell *c = sym_named_arg(entry, args, "follow"))
        SetPowerwallFollow(arg_int(c));
    if (PtCell *c = sym_named_arg(entry, args, "replot"))
        SetPowerwallReplot(arg_int(c));
    if (sym_named_arg(entry, args, "mode"))
        ErrorMsg("Cannot set powerwall mode. Powerwall display unavailable.");
    return nullptr;
}
